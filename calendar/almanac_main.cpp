// dorvane-calendar FROM [TO]: prints the calendar lines of every day from FROM to TO.
#include "calendar/almanac.h"
#include "platform/core/command_line.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kUsage =
    "用法：dorvane-calendar 起始日期 [结束日期]\n"
    "\n"
    "打印从起始日期到结束日期（含两端）每一天的公历与农历，一天一行，字段以制表符分隔：\n"
    "日期、农历年、农历月、闰月（1 是，0 否）、农历日、公历、农历、干支、星期。\n"
    "1881-01-30 到 2060-12-31 以外的日子，四个农历数字是“-”，农历和干支为空。\n"
    "\n"
    "参数：\n"
    "  起始日期、结束日期  写成 YYYY-MM-DD，年份 0001 到 9999；不写结束日期只打印一天\n"
    "  --help              显示本说明\n"
    "  --version           显示版本\n"
    "\n"
    "退出码：\n"
    "  0  成功\n"
    "  1  输出写不出去\n"
    "  2  参数错误（说明写到标准错误）\n"
    "\n"
    "示例：\n"
    "  dorvane-calendar 2031-01-21 2031-01-24\n";

static_assert(calendar::kAlmanacUsageError == platform::kExitUsage);

}  // namespace

int main(int argc, char** argv) {
    platform::keepNewFilesPrivate();
    const platform::CommandLineTool tool("dorvane-calendar", kUsage);
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (const auto answered = tool.answerHelpOrVersion(args, stdout)) return *answered;
    if (const auto option = tool.unknownOption(args))
        return tool.refuse("未知的选项：“" + platform::shownArgument(*option) + "”", stderr);
    const int status = calendar::RunAlmanac(args, stdout, stderr);
    if (status == calendar::kAlmanacUsageError) {
        std::fputs("\n", stderr);
        tool.printUsage(stderr);
    }
    return status;
}
