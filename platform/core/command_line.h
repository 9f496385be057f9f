#pragma once
// What every command-line tool of the program answers the same way:
//
//   TOOL --help      the tool's usage text on standard output, exit status 0
//   TOOL --version   "TOOL 2.31" on standard output, exit status 0
//   a wrong argument one line saying what is wrong, then the usage text, on
//                    standard error, exit status 2 (kExitUsage)
//
// and how a tool shows a user's argument in a message: shownArgument() escapes
// every control character, so an argument cannot drive the terminal.
//
// A tool's main():
//
//   constexpr std::string_view kUsage = "用法：dorvane-xyz 文件\n...";
//   const platform::CommandLineTool tool("dorvane-xyz", kUsage);
//   const std::vector<std::string> args(argv + 1, argv + argc);
//   if (const auto answered = tool.answerHelpOrVersion(args, stdout)) return *answered;
//   if (const auto option = tool.unknownOption(args, {"--out"}))
//       return tool.refuse("未知的选项：" + platform::shownArgument(*option), stderr);
//   if (args.size() != 1) return tool.refuse("需要一个文件名", stderr);
//
// Plain C++ on purpose: a tool that does not use Qt stays without it. Texts
// are UTF-8, as the terminal expects them.

#include <cstdio>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Exit status of a wrong argument.
inline constexpr int kExitUsage = 2;

// The program's version, e.g. "2.31".
std::string_view programVersion();

// The file mode creation mask the program itself starts with (077): every
// file and folder a tool makes from then on (a restored data file, an
// export, a list of rejected rows) is for its owner alone. A tool's main()
// calls this before anything else.
void keepNewFilesPrivate();

// text as it may be written to a terminal: printable ASCII and well-formed
// UTF-8 (Chinese included) stay as they are; tab, line feed and carriage
// return become \t \n \r, the backslash becomes \\, and every other control
// character (C0, DEL, C1 U+0080-U+009F) and every byte that is not part of
// well-formed UTF-8 becomes \xHH, byte by byte.
std::string shownArgument(std::string_view text);

class CommandLineTool {
public:
    // name: the executable's name; usage: the whole usage text, UTF-8,
    // ending in a newline.
    CommandLineTool(std::string_view name, std::string_view usage) : name_(name), usage_(usage) {}

    std::string_view name() const { return name_; }
    std::string_view usage() const { return usage_; }

    // When an argument before a lone "--" is --help or --version, writes the
    // answer to out and returns the exit status (0, or 1 when out fails);
    // otherwise returns nothing and writes nothing. --help wins over
    // --version.
    std::optional<int> answerHelpOrVersion(const std::vector<std::string>& args, std::FILE* out) const;

    // The first argument before a lone "--" that begins with '-' (other than
    // "-" itself) and is neither --help, --version nor one of known.
    std::optional<std::string> unknownOption(const std::vector<std::string>& args,
                                             std::initializer_list<std::string_view> known = {}) const;

    // Writes "NAME: problem", an empty line and the usage text to err and
    // returns kExitUsage. problem is written as given: pass the user's
    // arguments through shownArgument().
    int refuse(std::string_view problem, std::FILE* err) const;

    // Writes the usage text to stream.
    void printUsage(std::FILE* stream) const;

private:
    std::string name_;
    std::string usage_;
};

}  // namespace platform
