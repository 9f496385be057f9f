// The answers every command-line tool shares, and how an argument is shown.
#include "platform/core/command_line.h"

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

namespace {

// What a call wrote to a stream.
class Capture {
public:
    Capture() : file_(std::tmpfile()) {}
    ~Capture() {
        if (file_) std::fclose(file_);
    }
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    std::FILE* file() const { return file_; }
    std::string text() const {
        std::fflush(file_);
        std::rewind(file_);
        std::string text;
        char buffer[256];
        while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, file_)) text.append(buffer, n);
        return text;
    }

private:
    std::FILE* file_;
};

const platform::CommandLineTool kTool("dorvane-test", "用法：dorvane-test 文件\n示例：dorvane-test a.txt\n");

struct Shown {
    const char* name;
    std::string text;
    std::string shown;
};

class ShownArgument : public ::testing::TestWithParam<Shown> {};

TEST_P(ShownArgument, EscapesWhatWouldDriveTheTerminal) {
    EXPECT_EQ(platform::shownArgument(GetParam().text), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShownArgument,
    ::testing::Values(
        Shown{"PlainAscii", "2024-01-01 a.txt ~!@#$%^&*()", "2024-01-01 a.txt ~!@#$%^&*()"},
        Shown{"Empty", "", ""}, Shown{"Chinese", "客户档案〇（全角）", "客户档案〇（全角）"},
        Shown{"FourByteUtf8", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"}, Shown{"Escape", "\x1b[2J", "\\x1b[2J"},
        Shown{"TitleAndBell", "\x1b]0;x\x07", "\\x1b]0;x\\x07"},
        Shown{"TabLineBreaks", "a\tb\nc\rd", "a\\tb\\nc\\rd"}, Shown{"Backslash", "C:\\x1b", "C:\\\\x1b"},
        Shown{"Nul", std::string("a\0b", 3), "a\\x00b"}, Shown{"Delete", "\x7f", "\\x7f"},
        Shown{"C1Csi",
              "\xc2\x9b"
              "31m",
              "\\xc2\\x9b31m"},
        Shown{"LastC1AndFirstPrintable", "\xc2\x9f\xc2\xa0", "\\xc2\\x9f\xc2\xa0"},
        Shown{"LoneCsiByte",
              "\x9b"
              "1m",
              "\\x9b1m"},
        Shown{"GbkBytes", "\xbf\xcd", "\\xbf\\xcd"}, Shown{"Overlong", "\xc0\x9b", "\\xc0\\x9b"},
        Shown{"OverlongThreeBytes", "\xe0\x80\x9b", "\\xe0\\x80\\x9b"},
        Shown{"Surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
        Shown{"AboveUnicode", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        Shown{"CutShort", "\xe5\xae", "\\xe5\\xae"},
        Shown{"CutShortBeforeEscape", "\xe5\x1b[m", "\\xe5\\x1b[m"}),
    [](const ::testing::TestParamInfo<Shown>& info) { return std::string(info.param.name); });

TEST(CommandLineTool, HelpWritesTheUsage) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--help"}, {"a.txt", "--help"}, {"--version", "--help"}, {"--help", "--version"}}) {
        Capture out;
        EXPECT_EQ(kTool.answerHelpOrVersion(args, out.file()), 0);
        EXPECT_EQ(out.text(), kTool.usage());
    }
}

TEST(CommandLineTool, VersionWritesNameAndVersion) {
    Capture out;
    EXPECT_EQ(kTool.answerHelpOrVersion({"--version"}, out.file()), 0);
    EXPECT_EQ(out.text(), "dorvane-test " DORVANE_VERSION "\n");
    EXPECT_EQ(platform::programVersion(), DORVANE_VERSION);
}

TEST(CommandLineTool, OtherArgumentsAreLeftToTheTool) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {}, {"a.txt"}, {"-"}, {"--helpx"}, {"--help=1"}, {"--", "--help"}, {"a", "--", "--version"}}) {
        Capture out;
        EXPECT_EQ(kTool.answerHelpOrVersion(args, out.file()), std::nullopt);
        EXPECT_EQ(out.text(), "");
    }
}

TEST(CommandLineTool, AFailingOutputIsStatus1) {
    std::FILE* full = std::fopen("/dev/full", "w");
    if (!full) GTEST_SKIP() << "no /dev/full";
    EXPECT_EQ(kTool.answerHelpOrVersion({"--help"}, full), 1);
    std::fclose(full);
}

TEST(CommandLineTool, UnknownOptions) {
    struct Case {
        std::vector<std::string> args;
        std::optional<std::string> unknown;
    };
    const Case cases[] = {
        {{}, std::nullopt},
        {{"a.txt", "-", "--help", "--version"}, std::nullopt},
        {{"--out", "a.txt"}, std::nullopt},  // --out is one of the tool's own
        {{"-x"}, "-x"},
        {{"a.txt", "--outx", "-y"}, "--outx"},
        {{"--", "-x"}, std::nullopt},
        {{"--out=a"}, "--out=a"},
    };
    for (const Case& c : cases) EXPECT_EQ(kTool.unknownOption(c.args, {"--out"}), c.unknown);
}

TEST(CommandLineTool, RefuseWritesTheProblemAndTheUsageAndIsStatus2) {
    Capture err;
    EXPECT_EQ(kTool.refuse("需要一个文件名", err.file()), 2);
    EXPECT_EQ(platform::kExitUsage, 2);
    EXPECT_EQ(err.text(), "dorvane-test: 需要一个文件名\n\n" + std::string(kTool.usage()));
}

}  // namespace
