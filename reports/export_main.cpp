// dorvane-export [--fields NAME,...] RECORD_FILE OUT: a record file saved as
// a spreadsheet file, the same file the program's export buttons write: an
// Excel workbook when OUT ends in ".xlsx", the HTML sheet otherwise.
#include "platform/core/command_line.h"
#include "reports/export_sheet.h"
#include "reports/xlsx_export.h"
#include "store/folder_change.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr std::string_view kUsage =
    "用法：dorvane-export [--fields 字段名,...] 记录文件 输出文件\n"
    "\n"
    "把记录文件（例如数据文件夹里的 khb.edb）另存为 Excel 能打开的表格文件，\n"
    "和程序里的“另存为Excel”写的文件一样：第一行是字段名，每条记录一行，\n"
    "每个单元格都是文本（前导零、长数字串和以 = 开头的内容原样保留）。\n"
    "输出文件名以 .xlsx 结尾时写 Excel 工作簿，否则写 Excel 能打开的网页表格（.xls）。\n"
    "输出文件名照写，不自动加扩展名。\n"
    "\n"
    "  --fields 字段名,...  只写这些字段，按给出的顺序（用逗号隔开）\n"
    "\n"
    "成功时退出码为 0；记录文件打不开或已损坏、字段名不存在、输出文件写不进去时，\n"
    "在标准错误上说明原因，退出码为 2，不留下输出文件。\n";

constexpr int kFailed = 2;

QString fromArg(const std::string& arg) { return QString::fromLocal8Bit(arg.c_str()); }

int fail(const QString& text) {
    std::fprintf(stderr, "dorvane-export: %s\n", platform::shownArgument(text.toStdString()).c_str());
    return kFailed;
}

}  // namespace

int main(int argc, char** argv) {
    platform::keepNewFilesPrivate();
    QCoreApplication app(argc, argv);
    const platform::CommandLineTool tool("dorvane-export", kUsage);
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (const auto answered = tool.answerHelpOrVersion(args, stdout)) return *answered;

    QStringList fields;
    bool fieldsGiven = false;
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--fields") {
            if (fieldsGiven) return tool.refuse("--fields 只能给一次", stderr);
            if (i + 1 >= args.size()) return tool.refuse("--fields 后面要有字段名", stderr);
            fieldsGiven = true;
            fields = fromArg(args[i + 1]).split(QLatin1Char(','));
            for (const QString& f : fields)
                if (f.isEmpty())
                    return tool.refuse("--fields 里有空的字段名：" + platform::shownArgument(args[i + 1]),
                                       stderr);
            ++i;
        } else if (args[i] == "--") {
            positional.insert(positional.end(), args.begin() + long(i) + 1, args.end());
            break;
        } else if (args[i].size() > 1 && args[i][0] == '-') {
            return tool.refuse("未知的选项：" + platform::shownArgument(args[i]), stderr);
        } else {
            positional.push_back(args[i]);
        }
    }
    if (positional.size() != 2) return tool.refuse("需要记录文件和输出文件两个参数", stderr);

    const QString source = QDir::current().absoluteFilePath(fromArg(positional[0]));
    const QString output = QDir::current().absoluteFilePath(fromArg(positional[1]));
    // The record file's folder is settled first, when a restore or an
    // initialisation was cut off there: its files may be from two sets.
    const store::Settlement settled = store::settleDataFolder(QFileInfo(source).absolutePath());
    if (settled.blocked()) return fail(settled.error + QStringLiteral("没有写输出文件。"));
    if (!settled.line().isEmpty())
        std::fprintf(stderr, "dorvane-export: %s\n", settled.line().toLocal8Bit().constData());
    const bool workbook = output.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive);
    const reports::ExportResult r = workbook ? reports::writeWorkbook(source, output, fields)
                                             : reports::writeSpreadsheet(source, output, fields);
    switch (r.status) {
        case reports::ExportStatus::Written:
            std::printf("%s：%d 条记录\n",
                        platform::shownArgument(QDir::toNativeSeparators(output).toStdString()).c_str(),
                        r.records);
            return 0;
        case reports::ExportStatus::SourceUnavailable:
            return fail(QStringLiteral("记录文件打不开或已损坏，没有写输出文件：") + r.detail);
        case reports::ExportStatus::UnknownField:
            return fail(QStringLiteral("没有这个字段，没有写输出文件：") + r.detail);
        case reports::ExportStatus::WriteFailed:
            return fail(QStringLiteral("输出文件写不进去，没有留下输出文件：") + r.detail);
        case reports::ExportStatus::Stopped:
            break;
    }
    return fail(QStringLiteral("没有写完"));
}
