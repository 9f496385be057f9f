// The calendar tool's arguments: the input is up to four arguments separated
// by NUL bytes, answered as dorvane-calendar answers them. A range is cut to
// a year, so that an input costs what one year of lines costs (a longer range
// costs in proportion, as asked).
#include "calendar/almanac.h"
#include "platform/core/command_line.h"

#include <cstdio>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::FILE* const sink = std::fopen("/dev/null", "w");
    std::vector<std::string> args(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] != 0)
            args.back() += char(data[i]);
        else if (args.size() < 4)
            args.emplace_back();
        else
            break;
    }
    const platform::CommandLineTool tool("dorvane-calendar", "usage");
    if (tool.answerHelpOrVersion(args, sink)) return 0;
    if (const auto option = tool.unknownOption(args)) {
        platform::shownArgument(*option);
        return 0;
    }
    if (args.size() == 2) {
        const auto from = calendar::ParseAlmanacDate(args[0]);
        const auto to = calendar::ParseAlmanacDate(args[1]);
        if (from && to) {
            calendar::Date last = *from;
            for (int i = 0; i < 366 && !(last == *to); ++i) last = calendar::NextDay(last);
            if (!(last == *to)) args.pop_back();
        }
    }
    calendar::RunAlmanac(args, sink, sink);
    return 0;
}
