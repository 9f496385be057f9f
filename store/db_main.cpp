// dorvane-db: makes, fills and checks the shared database of an office.
//
//   dorvane-db create CONNECTION   the program's tables in an empty database
//   dorvane-db copy FROM TO        every shared table from a data folder into a
//                                  database, or back (each side a folder or a
//                                  connection string); the target must be empty
//   dorvane-db check CONNECTION    the tables' version and records
#include "platform/core/command_line.h"
#include "store/database.h"
#include "store/database_copy.h"
#include "store/database_table.h"
#include "store/folder_change.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr std::string_view kUsage =
    "用法：dorvane-db create 连接\n"
    "      dorvane-db copy 来源 目标\n"
    "      dorvane-db check 连接\n"
    "\n"
    "几台电脑共用一套客户档案时，客户、区域、操作员和负责人放在一个 PostgreSQL 数据库里。\n"
    "  create  在一个空数据库里建好程序用的表。\n"
    "  copy    把一个数据文件夹里的这些表整个复制到数据库里，或者反过来；来源和目标各是一个\n"
    "          文件夹或一个连接。目标里已经有记录时什么也不复制。复制是一次完成的，不会只复制一半。\n"
    "  check   检查数据库里的表（版本、每张表的列和记录数）；哪张表的列和程序建立的不一样，\n"
    "          就说出来，出错退出。旧版本程序建立的表先更新到这个版本。\n"
    "连接是 libpq 的连接串或 URI，例如 \"service=dorvane\"、\"host=服务器 dbname=dorvane\"、\n"
    "\"postgresql://服务器/dorvane\"。密码不写在连接里，放在 ~/.pgpass 或服务文件里：带密码的连接\n"
    "一律不用。消息里只提数据库的名字和服务器，不重复连接串。\n"
    "成功时退出码为 0，出错时为 2，并在标准错误输出上说明原因。\n";

QString argument(const std::string& a) { return QString::fromLocal8Bit(a.c_str()); }

QString side(const std::string& a) {
    const QString s = argument(a);
    return store::isConnectionString(s) ? s : QDir::cleanPath(QDir::current().absoluteFilePath(s));
}

void printCounts(const std::vector<store::TableCount>& counts) {
    for (const store::TableCount& c : counts)
        std::printf("  %s：%d 条记录\n", c.fileName.toStdString().c_str(), c.records);
}

int failed(const store::StoreError& e) {
    // A database the program will not use is told in the operator's words.
    const auto* refused = dynamic_cast<const store::DatabaseRefused*>(&e);
    const std::string text = refused ? refused->userText().toStdString() : std::string(e.what());
    std::fprintf(stderr, "dorvane-db: %s\n", platform::shownArgument(text).c_str());
    return platform::kExitUsage;
}

// A folder side is settled first: what a restore or an initialisation cut
// off there is finished or undone. False when it cannot be now.
bool settled(const QString& folder) {
    const store::Settlement s = store::settleDataFolder(folder);
    if (!s.line().isEmpty()) std::fprintf(stderr, "dorvane-db: %s\n", s.line().toLocal8Bit().constData());
    return !s.blocked();
}

}  // namespace

int main(int argc, char** argv) {
    platform::keepNewFilesPrivate();
    QCoreApplication app(argc, argv);
    const platform::CommandLineTool tool("dorvane-db", kUsage);
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (const auto answered = tool.answerHelpOrVersion(args, stdout)) return *answered;
    if (const auto option = tool.unknownOption(args, {}))
        return tool.refuse("未知的选项：" + platform::shownArgument(*option), stderr);
    if (args.empty()) return tool.refuse("需要一个命令：create、copy 或 check", stderr);
    const std::string& command = args[0];
    try {
        if (command == "create") {
            if (args.size() != 2) return tool.refuse("create 需要一个连接", stderr);
            const QString conninfo = argument(args[1]);
            // Not repeated: it may hold what does not belong in a message.
            if (!store::isConnectionString(conninfo))
                return tool.refuse("create 需要一个连接串，而不是文件夹", stderr);
            store::pg::Connection db(conninfo);
            store::createDatabaseTables(db);
            std::printf("已在 %s 里建好客户档案的表（版本 %d）。\n", db.label().toStdString().c_str(),
                        store::kDatabaseSchemaVersion);
            return 0;
        }
        if (command == "copy") {
            if (args.size() != 3) return tool.refuse("copy 需要来源和目标两个参数", stderr);
            for (const std::string& a : {args[1], args[2]})
                if (!store::isConnectionString(side(a)) && !settled(side(a))) return platform::kExitUsage;
            const auto counts = store::copySharedTables(side(args[1]), side(args[2]));
            std::printf("已复制：\n");
            printCounts(counts);
            return 0;
        }
        if (command == "check") {
            if (args.size() != 2) return tool.refuse("check 需要一个连接", stderr);
            const QString conninfo = argument(args[1]);
            if (!store::isConnectionString(conninfo))
                return tool.refuse("check 需要一个连接串，而不是文件夹", stderr);
            const auto counts = store::checkDatabase(conninfo);
            std::printf("数据库里的表完好（版本 %d）：\n", store::kDatabaseSchemaVersion);
            printCounts(counts);
            return 0;
        }
    } catch (const store::StoreError& e) {
        return failed(e);
    }
    return tool.refuse("未知的命令：" + platform::shownArgument(command), stderr);
}
