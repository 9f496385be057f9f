// dorvane-import FILE DATA_DIR [--on-duplicate skip|add|update] [--rejected CSV]
// [--again]: imports customers from a spreadsheet into a data folder, for
// scripts. A file imported into the folder before is refused unless --again.
#include "customers/import/customer_import.h"
#include "customers/import/sheet.h"
#include "platform/core/command_line.h"
#include "platform/core/instance_lock.h"
#include "store/database.h"
#include "store/database_table.h"
#include "store/folder_change.h"
#include "store/tables.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <future>
#include <new>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <string>
#include <vector>

namespace {

constexpr int kFailed = 2;

constexpr std::string_view kUsage =
    "用法：dorvane-import 文件 数据文件夹 [--on-duplicate skip|add|update] [--rejected 文件] [--again]\n"
    "\n"
    "把电子表格（CSV、.xlsx、.xls）里的客户导入数据文件夹：第一行的列名决定每列填哪一项\n"
    "（客户名称、地址、联系人、联系电话、手机、电话、传真、网页、电子邮件、账号、地区、邮编、\n"
    "拼音简码、备注），没有列名时按客户表的字段顺序。没有拼音简码的按客户名称生成；表里的地区\n"
    "在地区表里没有的，建成一级地区。与已有客户同名（不计空格）或电话、手机相同的行：\n"
    "  --on-duplicate skip    跳过（默认）\n"
    "  --on-duplicate add     照样新增\n"
    "  --on-duplicate update  用这一行里不空的内容更新已有客户\n"
    "没有客户名称或地区的行不导入；--rejected 把这些行连同原因写成 CSV 文件，改好后可以再导入。\n"
    "要么全部导入，要么什么也不写。程序正在使用这个数据文件夹时拒绝导入。\n"
    "每次导入都记在数据文件夹的导入记录里（文件的摘要和导入的时间）。同一个文件（内容相同）已经\n"
    "导入过时不再导入，并说明是哪一次；确实要再导入一次，加上 --again。\n"
    "共用数据库时，提交的回答如果在路上丢了，程序重新连接，查明这次导入是否已经写入再报告。\n"
    "成功时退出码为 0，并在标准输出上报告结果；失败时为 2，数据不变。\n";

std::string local(const QString& text) { return platform::shownArgument(text.toStdString()); }

void say(std::FILE* to, const QString& text) {
    std::fputs((QString::fromStdString(local(text)) + QLatin1Char('\n')).toUtf8().constData(), to);
    std::fflush(to);
}

int fail(const QString& text) {
    say(stderr, QStringLiteral("dorvane-import: ") + text);
    return kFailed;
}

// The table at path when it is there with the program's layout.
store::Table openTable(store::RecordStore& store, const QString& path, const store::Layout& layout) {
    // A data folder whose settings name a shared database has its tables there.
    const bool shared = !store::databaseConnectionOf(QFileInfo(path).absolutePath()).isEmpty();
    if (!shared && !QFileInfo(path).isFile())
        throw store::StoreError(QStringLiteral("%1：文件不存在").arg(path).toStdString());
    store::Table t = shared ? store.open(path, layout) : store.open(path);
    const store::Layout found = t.layout();
    bool same = found.size() == layout.size();
    for (std::size_t i = 0; same && i < found.size(); ++i)
        same = found[i].name == layout[i].name && found[i].type == layout[i].type;
    if (!same) throw store::StoreError(QStringLiteral("%1：字段与程序的不同").arg(path).toStdString());
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    platform::keepNewFilesPrivate();
#if defined(__GLIBC__)
    // An import makes a great many small blocks beside a few big ones (the
    // file's bytes and text, the growing row lists) that are freed on the
    // way. Kept in the heap rather than handed back to the system, their
    // memory serves the plan and the write, instead of fresh memory that the
    // system hands out page by page.
    mallopt(M_MMAP_THRESHOLD, 512 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
#endif
    QCoreApplication app(argc, argv);
    const platform::CommandLineTool tool("dorvane-import", kUsage);
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (const auto answered = tool.answerHelpOrVersion(args, stdout)) return *answered;

    using customers::import::OnDuplicate;
    OnDuplicate onDuplicate = OnDuplicate::Skip;
    QString rejectedPath;
    bool again = false;
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--on-duplicate") {
            if (i + 1 >= args.size())
                return tool.refuse("--on-duplicate 后面要有 skip、add 或 update", stderr);
            const std::string& v = args[++i];
            if (v == "skip")
                onDuplicate = OnDuplicate::Skip;
            else if (v == "add")
                onDuplicate = OnDuplicate::Add;
            else if (v == "update")
                onDuplicate = OnDuplicate::Update;
            else
                return tool.refuse("--on-duplicate 只能是 skip、add 或 update：" + platform::shownArgument(v),
                                   stderr);
        } else if (args[i] == "--rejected") {
            if (i + 1 >= args.size()) return tool.refuse("--rejected 后面要有一个文件名", stderr);
            rejectedPath = QString::fromLocal8Bit(args[++i].c_str());
        } else if (args[i] == "--again") {
            again = true;
        } else if (args[i] == "--") {
            positional.insert(positional.end(), args.begin() + long(i) + 1, args.end());
            break;
        } else if (args[i].size() > 1 && args[i][0] == '-') {
            return tool.refuse("未知的选项：" + platform::shownArgument(args[i]), stderr);
        } else {
            positional.push_back(args[i]);
        }
    }
    if (positional.size() != 2) return tool.refuse("需要要导入的文件和数据文件夹两个参数", stderr);
    const QString file = QString::fromLocal8Bit(positional[0].c_str());
    const QString dataDir =
        QDir::cleanPath(QDir::current().absoluteFilePath(QString::fromLocal8Bit(positional[1].c_str())));
    if (!QFileInfo(dataDir).isDir()) return fail(QStringLiteral("%1：没有这个文件夹").arg(dataDir));

    // The program holds this lock while it runs on the folder.
    platform::InstanceLock lock(QStringLiteral(".dorvane"), dataDir);
    if (!lock.acquire()) {
        if (lock.heldElsewhere())
            return fail(QStringLiteral("%1：程序正在使用这个数据文件夹，请先退出程序。没有导入任何内容。")
                            .arg(dataDir));
        return fail(QStringLiteral("%1：无法建立锁文件 %2。没有导入任何内容。").arg(dataDir, lock.path()));
    }
    // What a restore or an initialisation cut off left is settled first.
    const store::Settlement settled = store::settleDataFolder(platform::openFolder(dataDir));
    if (settled.blocked()) return fail(settled.error + QStringLiteral("没有导入任何内容。"));
    if (!settled.line().isEmpty()) say(stderr, QStringLiteral("dorvane-import: ") + settled.line());

    namespace imp = customers::import;
    try {
        // The file's hash is taken beside the reading of it.
        std::future<imp::ImportRecord> hashing = std::async(std::launch::async, imp::importRecordOf, file);
        const imp::Sheet sheet = imp::readSheet(file);
        const imp::ImportRecord record = hashing.get();
        if (!again)
            if (const auto past = imp::lastImportOf(dataDir, record.fileHash))
                return fail(imp::alreadyImportedText(*past) +
                            QStringLiteral("要再导入一次，请加上 --again。没有导入任何内容。"));
        store::RecordStore store;
        store::Table customers =
            openTable(store, dataDir + QLatin1Char('/') + store::kCustomerFile, store::customerLayout());
        store::Table regions =
            openTable(store, dataDir + QLatin1Char('/') + store::kRegionFile, store::regionLayout());
        imp::ImportPlan plan = imp::planImport(sheet, imp::guessMapping(sheet), customers, regions);
        imp::ImportOptions options;
        options.onDuplicate = onDuplicate;
        options.createRegions = true;
        options.record = record;
        // In the store of the customers: on a shared database, one transaction.
        options.openImports = [&] {
            return store.open(dataDir + QLatin1Char('/') + store::kImportFile, store::importLayout());
        };
        // With every region created, the rows the import leaves out are those
        // the plan rejects: their file is written first, so a file that cannot
        // be written stops the import before anything is.
        if (!rejectedPath.isEmpty()) {
            imp::ImportSummary left;
            for (const imp::RowPlan& r : plan.rows)
                if (!r.rejected.isEmpty()) left.rejected.push_back({r.row, r.cells, r.rejected});
            QString why;
            if (!left.rejected.empty() && !imp::writeRejectedRows(rejectedPath, plan, left, &why))
                return fail(QStringLiteral("%1：无法写入（%2）。没有导入任何内容。").arg(rejectedPath, why));
        }
        // The plan is not used again: its values go into the write.
        const imp::ImportSummary summary = imp::runImport(std::move(plan), options, customers, regions);
        if (summary.answerLost)
            say(stdout, QStringLiteral("数据库对提交的回答在路上丢了；重新连接后查明，这次导入已经写入。"));
        say(stdout, QStringLiteral("%1：%2").arg(file, summary.text()));
        if (!summary.notRecorded.isEmpty())
            say(stdout,
                QStringLiteral("这次导入没有记进导入记录（%1）：以后再导入这个文件时不会提醒已经导入过。")
                    .arg(summary.notRecorded));
        if (!summary.regionsCreated.isEmpty())
            say(stdout,
                QStringLiteral("新建的一级地区：%1").arg(summary.regionsCreated.join(QStringLiteral("、"))));
        for (const imp::RejectedRow& r : summary.rejected)
            say(stdout, QStringLiteral("第%1行没有导入：%2").arg(r.row).arg(r.reason));
        if (!rejectedPath.isEmpty() && !summary.rejected.empty())
            say(stdout, QStringLiteral("没有导入的行已写入 %1").arg(rejectedPath));
        return 0;
    } catch (const imp::SheetError& e) {
        return fail(QStringLiteral("%1：%2 没有导入任何内容。").arg(file, e.message()));
    } catch (const imp::ImportNotWritten&) {
        return fail(
            QStringLiteral("数据库对提交的回答在路上丢了；重新连接后查明这次导入没有写入。"
                           "没有导入任何内容，可以再导入一次。"));
    } catch (const store::CommitUnknown& e) {
        return fail(
            QStringLiteral("不知道这次导入是否已经写入：数据库对提交的回答在路上丢了，之后也连不上数据库"
                           "（%1）。等数据库恢复后再运行同一个命令：已经写入的，程序会说已经导入过，"
                           "不会重复导入。")
                .arg(QString::fromUtf8(e.what())));
    } catch (const store::DatabaseRefused& e) {
        return fail(QStringLiteral("%1 没有导入任何内容。").arg(e.userText()));
    } catch (const store::StoreError& e) {
        return fail(
            QStringLiteral("数据文件无法使用：%1。没有导入任何内容。").arg(QString::fromUtf8(e.what())));
    } catch (const std::bad_alloc&) {
        return fail(QStringLiteral("%1：内存不够，这个文件导入不了。没有导入任何内容。").arg(file));
    }
}
