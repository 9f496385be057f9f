// The command-line almanac, run as the built program.
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

struct CliRun {
    int exitCode = -1;
    QString out;
    QString err;
    QByteArray errBytes;
};

CliRun Finish(QProcess& process) {
    CliRun run;
    if (!process.waitForFinished(60'000) || process.exitStatus() != QProcess::NormalExit) return run;
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.errBytes = process.readAllStandardError();
    run.err = QString::fromUtf8(run.errBytes);
    return run;
}

CliRun RunAlmanac(const QStringList& args) {
    QProcess process;
    process.start(QStringLiteral(DORVANE_CALENDAR_CLI), args);
    return Finish(process);
}

// Runs the almanac with one argument of any bytes (not only text): the shell's
// printf makes it from octal escapes.
CliRun RunAlmanacWithBytes(const QByteArray& arg) {
    QString octal;
    for (const char c : arg)
        octal += QStringLiteral("\\0%1").arg(static_cast<unsigned char>(c), 3, 8, QChar(u'0'));
    QProcess process;
    process.start(QStringLiteral("/bin/sh"),
                  {QStringLiteral("-c"), QStringLiteral("exec \"$0\" \"$(printf '%b' \"$1\")\""),
                   QStringLiteral(DORVANE_CALENDAR_CLI), octal});
    return Finish(process);
}

// The usage text, as --help prints it.
QString Usage() {
    static const QString usage = RunAlmanac({QStringLiteral("--help")}).out;
    return usage;
}

// Bytes a terminal would act on instead of showing: C0 controls other than the
// line feed, DEL, C1 controls, and bytes that are not UTF-8 (a lone 0x9B is
// the CSI of an 8-bit terminal).
bool DrivesTheTerminal(const QByteArray& bytes) {
    for (const QChar c : QString::fromUtf8(bytes)) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\n') || (u >= 0x7f && u <= 0x9f) || u == QChar::ReplacementCharacter)
            return true;
    }
    return false;
}

QStringList Lines(const QString& out) {
    QStringList lines = out.split(u'\n');
    EXPECT_TRUE(lines.last().isEmpty()) << "the output ends with a newline";
    lines.removeLast();
    return lines;
}

}  // namespace

TEST(AlmanacCli, ARangeAcrossTheLunarNewYear) {
    const CliRun run = RunAlmanac({"2031-01-21", "2031-01-24"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.isEmpty());
    const QStringList expected = {
        "2031-01-21\t2030\t12\t0\t28\t公元2031年01月21日\t 戌狗年 腊月 廿八 \t庚戌年 己丑月 辛酉日\t星期二",
        "2031-01-22\t2030\t12\t0\t29\t公元2031年01月22日\t 戌狗年 腊月 廿九 \t庚戌年 己丑月 壬戌日\t星期三",
        "2031-01-23\t2031\t1\t0\t1\t公元2031年01月23日\t 亥猪年 正月 初一 (春节)\t辛亥年 庚寅月 "
        "癸亥日\t星期四",
        "2031-01-24\t2031\t1\t0\t2\t公元2031年01月24日\t 亥猪年 正月 初二 \t辛亥年 庚寅月 甲子日\t星期五",
    };
    EXPECT_EQ(Lines(run.out), expected);
}

TEST(AlmanacCli, OneDayWithEraLeapMonthAndFestival) {
    CliRun run = RunAlmanac({"1984-11-23"});
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(Lines(run.out),
              QStringList{"1984-11-23\t1984\t10\t1\t1\t公元1984年11月23日\t 子鼠年 闰十月 初一 \t"
                          "甲子年 乙亥月 辛酉日\t星期五"});
    run = RunAlmanac({"1881-01-30", "1881-01-30"});
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(Lines(run.out),
              QStringList{"1881-01-30\t1881\t1\t0\t1\t公元1881年01月30日\t 光绪七年 巳蛇年 正月 初一 (春节)\t"
                          "辛巳年 庚寅月 甲子日\t星期日"});
}

TEST(AlmanacCli, DaysOutsideTheLunarRangeHaveNoLunarFields) {
    CliRun run = RunAlmanac({"2060-12-31", "2061-01-01"});
    ASSERT_EQ(run.exitCode, 0);
    QStringList lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith("2060-12-31\t2060\t12\t0\t9\t公元2060年12月31日\t"))
        << lines[0].toStdString();
    EXPECT_EQ(lines[1], "2061-01-01\t-\t-\t-\t-\t公元2061年01月01日\t\t\t星期六  元旦");

    run = RunAlmanac({"1881-01-29"});
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(Lines(run.out), QStringList{"1881-01-29\t-\t-\t-\t-\t公元1881年01月29日\t\t\t星期六"});

    // years 1-99 keep their own number and weekday
    run = RunAlmanac({"0050-03-07"});
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(Lines(run.out), QStringList{"0050-03-07\t-\t-\t-\t-\t公元0050年03月07日\t\t\t星期一"});
}

TEST(AlmanacCli, TheWholeLunarRangeIsOneLinePerDay) {
    const CliRun run = RunAlmanac({"1881-01-30", "2060-12-31"});
    ASSERT_EQ(run.exitCode, 0);
    const QStringList lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 65'715);
    EXPECT_TRUE(lines.first().startsWith("1881-01-30\t1881\t1\t0\t1\t"));
    EXPECT_TRUE(lines.last().startsWith("2060-12-31\t2060\t12\t0\t9\t"));
    for (const QString& line : lines) ASSERT_EQ(line.count(u'\t'), 8) << line.toStdString();
}

TEST(AlmanacCli, TheLastYearsOfTheCalendar) {
    const CliRun run = RunAlmanac({"9999-12-30", "9999-12-31"});
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(Lines(run.out), (QStringList{"9999-12-30\t-\t-\t-\t-\t公元9999年12月30日\t\t\t星期四",
                                           "9999-12-31\t-\t-\t-\t-\t公元9999年12月31日\t\t\t星期五"}));
}

struct BadInput {
    const char* name;
    QStringList args;
};

class AlmanacCliRefuses : public ::testing::TestWithParam<BadInput> {};

TEST_P(AlmanacCliRefuses, WithStatus2AndTheUsageOnStderr) {
    const CliRun run = RunAlmanac(GetParam().args);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    // One line saying what is wrong, an empty line, then the usage.
    ASSERT_TRUE(run.err.startsWith(QStringLiteral("dorvane-calendar: "))) << run.err.toStdString();
    const qsizetype lineEnd = run.err.indexOf(u'\n');
    EXPECT_GT(lineEnd, qsizetype(QStringLiteral("dorvane-calendar: ").size()));
    EXPECT_EQ(run.err.mid(lineEnd), QStringLiteral("\n\n") + Usage()) << run.err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    BadInputs, AlmanacCliRefuses,
    ::testing::Values(
        BadInput{"NoArguments", {}}, BadInput{"ThreeArguments", {"2024-01-01", "2024-01-02", "2024-01-03"}},
        BadInput{"ShortMonth", {"2024-1-01"}}, BadInput{"NoDashes", {"20240101"}},
        BadInput{"Letters", {"2024-01-0x"}}, BadInput{"LeadingBlank", {" 2024-01-01"}},
        BadInput{"FiveDigitYear", {"10000-01-01"}}, BadInput{"Empty", {""}},
        BadInput{"YearZero", {"0000-01-01"}}, BadInput{"MonthZero", {"2024-00-10"}},
        BadInput{"Month13", {"2024-13-01"}}, BadInput{"DayZero", {"2024-01-00"}},
        BadInput{"April31", {"2024-04-31"}}, BadInput{"February29InACommonYear", {"2023-02-29"}},
        BadInput{"February29In1900", {"1900-02-29"}}, BadInput{"BadTo", {"2024-01-01", "2024-02-30"}},
        BadInput{"ToBeforeFrom", {"2024-01-02", "2024-01-01"}},
        BadInput{"ToBeforeFromAcrossYears", {"2000-01-01", "1999-12-31"}},
        BadInput{"UnknownLongOption", {"--halp"}}, BadInput{"UnknownShortOption", {"-h"}},
        BadInput{"OptionWithAValue", {"--help=all"}},
        BadInput{"UnknownOptionBeforeADate", {"--from", "2024-01-01"}},
        BadInput{"EndOfOptionsAlone", {"--"}}),
    [](const ::testing::TestParamInfo<BadInput>& info) { return std::string(info.param.name); });

TEST(AlmanacCli, AcceptsFebruary29InALeapYear) {
    const CliRun run = RunAlmanac({"2000-02-29", "2000-03-01"});
    ASSERT_EQ(run.exitCode, 0);
    const QStringList lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith("2000-02-29\t"));
    EXPECT_TRUE(lines[1].startsWith("2000-03-01\t"));
}

TEST(AlmanacCli, HelpExplainsTheToolOnStdout) {
    const CliRun run = RunAlmanac({"--help"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
    EXPECT_TRUE(run.out.startsWith(QStringLiteral("用法：dorvane-calendar 起始日期 [结束日期]\n")))
        << run.out.toStdString();
    EXPECT_TRUE(run.out.endsWith(u'\n'));
    // What it does, its arguments, its exit codes and one example.
    for (const char* part : {"农历", "YYYY-MM-DD", "--help", "--version", "退出码", "  0  ", "  1  ", "  2  ",
                             "示例：\n  dorvane-calendar 2031-01-21 2031-01-24\n"})
        EXPECT_TRUE(run.out.contains(QString::fromUtf8(part))) << part;

    // The example runs as shown.
    const CliRun example = RunAlmanac({"2031-01-21", "2031-01-24"});
    EXPECT_EQ(example.exitCode, 0);
    EXPECT_EQ(example.out.count(u'\n'), 4);
}

TEST(AlmanacCli, HelpAndVersionWinOverOtherArguments) {
    EXPECT_EQ(RunAlmanac({"2024-01-01", "--help"}).out, Usage());
    EXPECT_EQ(RunAlmanac({"not-a-date", "--help"}).exitCode, 0);
    EXPECT_EQ(RunAlmanac({"--version", "--help"}).out, Usage());
    const CliRun version = RunAlmanac({"2024-01-01", "--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, QStringLiteral("dorvane-calendar " DORVANE_VERSION "\n"));
}

TEST(AlmanacCli, VersionIsTheProjectVersion) {
    const CliRun run = RunAlmanac({"--version"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.err.isEmpty());
    EXPECT_EQ(run.out, QStringLiteral("dorvane-calendar " DORVANE_VERSION "\n"));
}

struct HostileArgument {
    const char* name;
    QByteArray bytes;
    const char* shown;  // how the message shows it
};

class AlmanacCliEscapes : public ::testing::TestWithParam<HostileArgument> {};

TEST_P(AlmanacCliEscapes, ControlCharactersOfAnArgument) {
    const CliRun run = RunAlmanacWithBytes(GetParam().bytes);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_FALSE(DrivesTheTerminal(run.errBytes)) << run.errBytes.toStdString();
    EXPECT_TRUE(run.errBytes.contains(GetParam().shown)) << run.errBytes.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Arguments, AlmanacCliEscapes,
                         ::testing::Values(
                             // Sets the terminal's title, clears the screen and rings the bell.
                             HostileArgument{"EscapeSequences", "\x1b]0;pwned\x07\x1b[2J\x1b[31m2024-01-01",
                                             "“\\x1b]0;pwned\\x07\\x1b[2J\\x1b[31m2024-01-01”"},
                             HostileArgument{"InAnOption", "--\x1b[2J", "未知的选项：“--\\x1b[2J”"},
                             HostileArgument{"C1ControlInUtf8",
                                             "2024\xc2\x9b"
                                             "2J",
                                             "“2024\\xc2\\x9b2J”"},
                             HostileArgument{"SingleByteCsi",
                                             "\x9b"
                                             "31m",
                                             "“\\x9b31m”"},
                             HostileArgument{"LineBreaksAndTab", "a\rb\tc\nd\x7f", "“a\\rb\\tc\\nd\\x7f”"},
                             HostileArgument{"ChineseStaysReadable", "二〇二四年", "“二〇二四年”"}),
                         [](const ::testing::TestParamInfo<HostileArgument>& info) {
                             return std::string(info.param.name);
                         });

namespace {

TEST(AlmanacCli, AFailedWriteOfTheLinesExitsNonZero) {
    QProcess process;
    process.setStandardOutputFile(QStringLiteral("/dev/full"));
    process.start(QStringLiteral(DORVANE_CALENDAR_CLI),
                  {QStringLiteral("2020-01-01"), QStringLiteral("2020-02-01")});
    ASSERT_TRUE(process.waitForFinished(60'000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(process.exitCode(), 0);
}

}  // namespace
