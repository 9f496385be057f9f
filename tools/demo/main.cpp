// dorvane-demo [--seed S] N DATA_DIR: writes a data folder to try the program on.
#include "platform/core/command_line.h"
#include "store/folder_change.h"
#include "tools/demo/demo_data.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr std::string_view kUsage =
    "用法：dorvane-demo [--seed 种子] 客户数 数据文件夹\n"
    "\n"
    "在数据文件夹里写一套试用数据：五级区域（真实地名）、客户（每二十个有一张相片）、\n"
    "几百个负责人、公司基本信息，以及程序自带的模板等文件。种子相同（默认 1），数据就相同。\n"
    "文件夹里已经有数据时什么也不写。程序文件夹里的 data 文件夹就是程序用的数据文件夹。\n";

bool parseNumber(const std::string& text, long long max, long long* value) {
    if (text.empty() || text.size() > 12) return false;
    long long v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (v > max) return false;
    *value = v;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    platform::keepNewFilesPrivate();
    QCoreApplication app(argc, argv);
    const platform::CommandLineTool tool("dorvane-demo", kUsage);
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (const auto answered = tool.answerHelpOrVersion(args, stdout)) return *answered;

    long long seed = 1;
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--seed") {
            if (i + 1 >= args.size()) return tool.refuse("--seed 后面要有一个数", stderr);
            if (!parseNumber(args[i + 1], 4294967295LL, &seed))
                return tool.refuse(
                    "种子不是 0 到 4294967295 之间的整数：" + platform::shownArgument(args[i + 1]), stderr);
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
    if (positional.size() != 2) return tool.refuse("需要客户数和数据文件夹两个参数", stderr);
    long long customers = 0;
    if (!parseNumber(positional[0], 2000000, &customers))
        return tool.refuse("客户数不是 0 到 2000000 之间的整数：" + platform::shownArgument(positional[0]),
                           stderr);

    demo::Options options;
    options.customers = int(customers);
    options.seed = std::uint32_t(seed);
    options.dataDir =
        QDir::cleanPath(QDir::current().absoluteFilePath(QString::fromLocal8Bit(positional[1].c_str())));
    options.shippedDir = QStringLiteral(":/shipped");
    // What a restore or an initialisation cut off there is settled first.
    const store::Settlement settled = store::settleDataFolder(options.dataDir);
    if (!settled.line().isEmpty())
        std::fprintf(stderr, "dorvane-demo: %s\n", settled.line().toLocal8Bit().constData());
    if (settled.blocked()) return 1;
    const demo::Outcome out = demo::writeDemoData(options);
    if (!out.ok) {
        std::fprintf(stderr, "dorvane-demo: %s\n", platform::shownArgument(out.error.toStdString()).c_str());
        return 1;
    }
    std::printf("%s：%d 个区域，%d 个客户（%d 张相片），%d 个负责人，%d 个随程序提供的文件。\n",
                platform::shownArgument(QDir::toNativeSeparators(options.dataDir).toStdString()).c_str(),
                out.regions, out.customers, out.photos, out.persons, int(out.shippedFiles.size()));
    return 0;
}
