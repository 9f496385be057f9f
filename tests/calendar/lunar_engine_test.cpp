// The lunar engine: edge cases, every day of the lunar range, and years 1-99.
#include "calendar/lunar_engine.h"

#include <ostream>
#include <string>

#include <gtest/gtest.h>

using namespace calendar;

namespace {

const CalendarTables& Tables() {
    static const CalendarTables tables = BuildCalendarTables();
    return tables;
}

// Weekday by a different method than the engine's (Sakamoto), 1 Monday .. 7 Sunday.
int ReferenceWeekday(int y, int m, int d) {
    static const int t[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    if (m < 3) y -= 1;
    const int sundayBased = (y + y / 4 - y / 100 + y / 400 + t[m - 1] + d) % 7;  // 0 Sunday
    return sundayBased == 0 ? 7 : sundayBased;
}

struct Day {
    int y, m, d;
};

Day Next(Day day) {
    if (++day.d > DaysInMonth(day.y, day.m)) {
        day.d = 1;
        if (++day.m > 12) {
            day.m = 1;
            ++day.y;
        }
    }
    return day;
}

// Lengths of the ordinary month and of the leap month after it, by month code.
int OrdinaryLength(int code) { return (code == 1 || code == 8 || code == 9) ? 30 : 29; }
int LeapLength(int code) {
    switch (code) {
        case 4:
        case 8:
            return 29;
        case 5:
        case 9:
            return 30;
        default:
            return 0;
    }
}

}  // namespace

// ---------------------------------------------------------------- conversion edge cases

struct LunarCase {
    int y, m, d;
    bool outOfRange;
    int lunarYear, lunarMonth;
    bool leap;
    int lunarDay;
    const char* yearName;   // nullptr: not checked
    const char* monthName;  // nullptr: not checked
    const char* dayName;    // nullptr: not checked
};

void PrintTo(const LunarCase& c, std::ostream* os) { *os << c.y << "-" << c.m << "-" << c.d; }

class LunarConversion : public ::testing::TestWithParam<LunarCase> {};

TEST_P(LunarConversion, GivesTheExpectedLunarDate) {
    const LunarCase& c = GetParam();
    const LunarDate date = ToLunar(Tables(), c.y, c.m, c.d);
    ASSERT_EQ(date.outOfRange, c.outOfRange);
    if (c.outOfRange) return;
    EXPECT_EQ(date.lunarYear, c.lunarYear);
    EXPECT_EQ(date.lunarMonth, c.lunarMonth);
    EXPECT_EQ(date.isLeap, c.leap);
    EXPECT_EQ(date.lunarDay, c.lunarDay);
    if (c.yearName) {
        EXPECT_EQ(date.yearName, c.yearName);
    }
    if (c.monthName) {
        EXPECT_EQ(date.monthName, c.monthName);
    }
    if (c.dayName) {
        EXPECT_EQ(date.dayName, c.dayName);
    }
}

INSTANTIATE_TEST_SUITE_P(EdgeCases, LunarConversion,
                         ::testing::Values(
                             // range ends
                             LunarCase{1881, 1, 29, true, 0, 0, false, 0, nullptr, nullptr, nullptr},
                             LunarCase{1881, 1, 30, false, 1881, 1, false, 1, "辛巳", "庚寅", "甲子"},
                             LunarCase{2060, 12, 31, false, 2060, 12, false, 9, nullptr, nullptr, nullptr},
                             LunarCase{2061, 1, 1, true, 0, 0, false, 0, nullptr, nullptr, nullptr},
                             LunarCase{1, 1, 1, true, 0, 0, false, 0, nullptr, nullptr, nullptr},
                             LunarCase{9999, 12, 31, true, 0, 0, false, 0, nullptr, nullptr, nullptr},
                             // a January day before the new year converts with the previous row
                             LunarCase{2000, 1, 1, false, 1999, 11, false, 25, "己卯", "丙子", "戊午"},
                             LunarCase{2000, 2, 4, false, 1999, 12, false, 29, "己卯", nullptr, nullptr},
                             LunarCase{2000, 2, 5, false, 2000, 1, false, 1, "庚辰", nullptr, nullptr},
                             LunarCase{1949, 10, 1, false, 1949, 8, false, 10, "己丑", "癸酉", "甲子"},
                             LunarCase{1984, 2, 2, false, 1984, 1, false, 1, "甲子", nullptr, nullptr},
                             // leap months carry the name of the ordinary month with their number
                             LunarCase{2020, 5, 22, false, 2020, 4, false, 30, "庚子", "辛巳", nullptr},
                             LunarCase{2020, 5, 23, false, 2020, 4, true, 1, "庚子", "辛巳", nullptr},
                             LunarCase{2020, 6, 21, false, 2020, 5, false, 1, "庚子", "壬午", nullptr},
                             LunarCase{1984, 11, 23, false, 1984, 10, true, 1, "甲子", nullptr, nullptr},
                             LunarCase{2009, 6, 27, false, 2009, 5, true, 5, "己丑", nullptr, nullptr},
                             // the corrected years around 2031 and 2042
                             LunarCase{2031, 1, 22, false, 2030, 12, false, 29, "庚戌", nullptr, nullptr},
                             LunarCase{2031, 1, 23, false, 2031, 1, false, 1, "辛亥", nullptr, nullptr},
                             LunarCase{2031, 1, 24, false, 2031, 1, false, 2, "辛亥", nullptr, nullptr},
                             LunarCase{2032, 2, 10, false, 2031, 12, false, 29, "辛亥", nullptr, nullptr},
                             LunarCase{2032, 2, 11, false, 2032, 1, false, 1, "壬子", nullptr, nullptr},
                             LunarCase{2022, 1, 31, false, 2021, 12, false, 29, nullptr, nullptr, nullptr},
                             LunarCase{2022, 2, 1, false, 2022, 1, false, 1, nullptr, nullptr, nullptr},
                             LunarCase{2042, 1, 21, false, 2041, 12, false, 30, nullptr, nullptr, nullptr},
                             LunarCase{2042, 1, 22, false, 2042, 1, false, 1, nullptr, nullptr, nullptr},
                             LunarCase{2042, 1, 24, false, 2042, 1, false, 3, nullptr, nullptr, nullptr}));

TEST(LunarConversion, SpringFestivalOf2031IsOnJanuary23) {
    const LunarDate date = ToLunar(Tables(), 2031, 1, 23);
    ASSERT_FALSE(date.outOfRange);
    EXPECT_EQ(ZodiacAnimal(Tables(), date.yearName), "猪");
    EXPECT_EQ(LunarLine(Tables(), date), " 亥猪年 正月 初一 (春节)");
}

TEST(LunarConversion, AnimalFollowsTheYearBranch) {
    EXPECT_EQ(ZodiacAnimal(Tables(), ToLunar(Tables(), 2000, 2, 5).yearName), "龙");
    EXPECT_EQ(ZodiacAnimal(Tables(), ToLunar(Tables(), 2000, 2, 4).yearName), "兔");
    EXPECT_EQ(ZodiacAnimal(Tables(), ToLunar(Tables(), 1984, 2, 2).yearName), "鼠");
    EXPECT_EQ(ZodiacAnimal(Tables(), ToLunar(Tables(), 1881, 1, 30).yearName), "蛇");
}

// ---------------------------------------------------------------- the lines

struct LineCase {
    int y, m, d;
    const char* lunarLine;
    const char* ganzhiLine;  // nullptr: not checked
};

class LunarLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(LunarLines, ReadExactly) {
    const LineCase& c = GetParam();
    const LunarDate date = ToLunar(Tables(), c.y, c.m, c.d);
    EXPECT_EQ(LunarLine(Tables(), date), c.lunarLine);
    if (c.ganzhiLine) {
        EXPECT_EQ(GanzhiLine(date), c.ganzhiLine);
    }
}

INSTANTIATE_TEST_SUITE_P(
    EdgeCases, LunarLines,
    ::testing::Values(LineCase{1881, 1, 30, " 光绪七年 巳蛇年 正月 初一 (春节)", "辛巳年 庚寅月 甲子日"},
                      LineCase{1949, 10, 1, " 丑牛年 八月 初十 ", "己丑年 癸酉月 甲子日"},
                      LineCase{2000, 1, 1, " 卯兔年 十一月 廿五 ", "己卯年 丙子月 戊午日"},
                      LineCase{1984, 11, 23, " 子鼠年 闰十月 初一 ", nullptr},
                      LineCase{2020, 5, 23, " 子鼠年 闰四月 初一 ", nullptr},
                      // the fifth day of a leap fifth month still is 端午节
                      LineCase{2009, 6, 27, " 丑牛年 闰五月 初五 (端午节)", nullptr},
                      // era boundaries: the era follows the lunar year
                      LineCase{1909, 1, 21, " 光绪三十四年 申猴年 腊月 三十 ", nullptr},
                      LineCase{1909, 1, 22, " 宣统元年 酉鸡年 正月 初一 (春节)", nullptr},
                      LineCase{1912, 2, 17, " 宣统三年 亥猪年 腊月 三十 ", nullptr},
                      LineCase{1912, 2, 18, " 民国元年 子鼠年 正月 初一 (春节)", nullptr},
                      LineCase{1949, 1, 28, " 民国三十七年 子鼠年 腊月 三十 ", nullptr},
                      LineCase{1949, 1, 29, " 丑牛年 正月 初一 (春节)", nullptr},
                      LineCase{2061, 1, 1, "", ""}, LineCase{1881, 1, 29, "", ""}));

struct TextCase {
    int n;
    const char* text;
};

class DayNames : public ::testing::TestWithParam<TextCase> {};
TEST_P(DayNames, AreFixed) { EXPECT_EQ(LunarDayName(GetParam().n), GetParam().text); }
INSTANTIATE_TEST_SUITE_P(EdgeCases, DayNames,
                         ::testing::Values(TextCase{1, "初一"}, TextCase{9, "初九"}, TextCase{10, "初十"},
                                           TextCase{11, "十一"}, TextCase{19, "十九"}, TextCase{20, "二十"},
                                           TextCase{21, "廿一"}, TextCase{29, "廿九"}, TextCase{30, "三十"}));

class MonthNames : public ::testing::TestWithParam<TextCase> {};
TEST_P(MonthNames, AreFixed) { EXPECT_EQ(LunarMonthName(GetParam().n, false), GetParam().text); }
INSTANTIATE_TEST_SUITE_P(EdgeCases, MonthNames,
                         ::testing::Values(TextCase{1, "正"}, TextCase{2, "二"}, TextCase{9, "九"},
                                           TextCase{10, "十"}, TextCase{11, "十一"}, TextCase{12, "腊"}));

TEST(MonthNames, LeapMonthsAreMarked) {
    EXPECT_EQ(LunarMonthName(10, true), "闰十");
    EXPECT_EQ(LunarMonthName(4, true), "闰四");
    EXPECT_EQ(LunarMonthName(1, true), "闰正");
}

class EraTexts : public ::testing::TestWithParam<TextCase> {};
TEST_P(EraTexts, FollowTheReigns) { EXPECT_EQ(EraText(GetParam().n), GetParam().text); }
INSTANTIATE_TEST_SUITE_P(EdgeCases, EraTexts,
                         ::testing::Values(TextCase{1881, "光绪七"}, TextCase{1889, "光绪十五"},
                                           TextCase{1908, "光绪三十四"}, TextCase{1909, "宣统元"},
                                           TextCase{1910, "宣统二"}, TextCase{1911, "宣统三"},
                                           TextCase{1912, "民国元"}, TextCase{1913, "民国二"},
                                           TextCase{1921, "民国十"}, TextCase{1948, "民国三十七"},
                                           TextCase{1949, ""}, TextCase{2000, ""}, TextCase{1880, ""}));

class Numerals : public ::testing::TestWithParam<TextCase> {};
TEST_P(Numerals, AreSimplifiedChinese) { EXPECT_EQ(ChineseNumeral(GetParam().n), GetParam().text); }
INSTANTIATE_TEST_SUITE_P(EdgeCases, Numerals,
                         ::testing::Values(TextCase{1, "一"}, TextCase{7, "七"}, TextCase{10, "十"},
                                           TextCase{15, "十五"}, TextCase{20, "二十"}, TextCase{34, "三十四"},
                                           TextCase{99, "九十九"}, TextCase{105, "一百零五"},
                                           TextCase{110, "一百一十"}));

TEST(SixtyNames, AreBuiltFromStemsAndBranches) {
    EXPECT_EQ(SixtyName(Tables(), 1), "甲子");
    EXPECT_EQ(SixtyName(Tables(), 18), "辛巳");
    EXPECT_EQ(SixtyName(Tables(), 27), "庚寅");
    EXPECT_EQ(SixtyName(Tables(), 60), "癸亥");
    EXPECT_EQ(SixtyName(Tables(), 0), "癸亥");
    EXPECT_EQ(SixtyName(Tables(), 61), "甲子");
    EXPECT_EQ(SixtyName(Tables(), 120), "癸亥");
    // every name is unique
    for (int a = 1; a <= 60; ++a)
        for (int b = a + 1; b <= 60; ++b) EXPECT_NE(SixtyName(Tables(), a), SixtyName(Tables(), b));
}

TEST(Tables, ASecondBuildReplacesTheContents) {
    CalendarTables tables = BuildCalendarTables();
    tables.sixtyNames[0] = "xx";
    tables.lunarYearTable[0].monthCodes[0] = 9;
    BuildCalendarTables(tables);
    EXPECT_EQ(tables.sixtyNames[0], "甲子");
    EXPECT_EQ(tables.lunarYearTable[0].text, "18810130010101811010");
    EXPECT_EQ(tables.lunarYearTable[0].monthCodes[0], 0);
    EXPECT_EQ(tables.lunarYearTable[179].text, "20600202100100101110");
}

// ---------------------------------------------------------------- festivals

struct LunarFestivalCase {
    int month, day;
    const char* text;
};
class LunarFestivals : public ::testing::TestWithParam<LunarFestivalCase> {};
TEST_P(LunarFestivals, MatchMonthAndDay) {
    EXPECT_EQ(LunarFestival(GetParam().month, GetParam().day), GetParam().text);
}
INSTANTIATE_TEST_SUITE_P(
    All, LunarFestivals,
    ::testing::Values(LunarFestivalCase{1, 1, "(春节)"}, LunarFestivalCase{1, 15, "(元宵节)"},
                      LunarFestivalCase{2, 2, "(中和节)"}, LunarFestivalCase{5, 5, "(端午节)"},
                      LunarFestivalCase{7, 7, "(七巧节)"}, LunarFestivalCase{8, 15, "(中秋节)"},
                      LunarFestivalCase{9, 9, "(重阳节)"}, LunarFestivalCase{12, 8, "(腊八节)"},
                      LunarFestivalCase{1, 2, ""}, LunarFestivalCase{12, 30, ""},
                      LunarFestivalCase{8, 14, ""}));

struct WeekdayCase {
    int y, m, d;
    const char* text;
    bool weekend;
};
class WeekdayLines : public ::testing::TestWithParam<WeekdayCase> {};
TEST_P(WeekdayLines, ShowTheFestivalThatWinsLast) {
    const WeekdayCase& c = GetParam();
    const WeekdayText line = WeekdayLine(c.y, c.m, c.d);
    EXPECT_EQ(line.text, c.text);
    EXPECT_EQ(line.weekend, c.weekend);
}
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, WeekdayLines,
    ::testing::Values(
        WeekdayCase{2024, 1, 1, "星期一  元旦", false}, WeekdayCase{2024, 1, 2, "星期二", false},
        WeekdayCase{2024, 2, 14, "星期三  情人节", false}, WeekdayCase{2024, 1, 4, "星期四", false},
        WeekdayCase{2024, 1, 5, "星期五", false}, WeekdayCase{2024, 1, 6, "星期六", true},
        WeekdayCase{2024, 1, 7, "星期日", true},
        WeekdayCase{2019, 10, 1, "星期二  世界音乐日、国庆节", false},
        WeekdayCase{2023, 12, 25, "星期一  圣诞节", false},
        // Sunday 8 May: 母亲节 replaces 世界红十字日; a Saturday 8 May keeps it
        WeekdayCase{2022, 5, 8, "星期日  母亲节", true},
        WeekdayCase{2021, 5, 8, "星期六  世界红十字日", true},
        WeekdayCase{2019, 5, 12, "星期日  母亲节", true}, WeekdayCase{2024, 5, 12, "星期日  母亲节", true},
        WeekdayCase{2020, 5, 12, "星期二  国际护士节", false}, WeekdayCase{2024, 5, 14, "星期二", false},
        WeekdayCase{2025, 5, 11, "星期日  母亲节", true}, WeekdayCase{2025, 5, 18, "星期日", true},
        WeekdayCase{2024, 6, 16, "星期日  父亲节", true}, WeekdayCase{2024, 6, 23, "星期日", true},
        // 感恩节: a Sunday on 22 November or later
        WeekdayCase{2020, 11, 22, "星期日  感恩节", true}, WeekdayCase{2020, 11, 29, "星期日  感恩节", true},
        WeekdayCase{2025, 11, 30, "星期日  感恩节", true}, WeekdayCase{2025, 11, 22, "星期六", true},
        WeekdayCase{2020, 11, 26, "星期四", false}, WeekdayCase{2020, 11, 15, "星期日", true}));

struct GregorianFestivalCase {
    int month, day;
    const char* text;
};
class FixedFestivals : public ::testing::TestWithParam<GregorianFestivalCase> {};
TEST_P(FixedFestivals, OnAWeekday) {
    EXPECT_EQ(GregorianFestival(GetParam().month, GetParam().day, 3), GetParam().text);
}
INSTANTIATE_TEST_SUITE_P(
    All, FixedFestivals,
    ::testing::Values(
        GregorianFestivalCase{1, 1, "元旦"}, GregorianFestivalCase{2, 14, "情人节"},
        GregorianFestivalCase{3, 5, "雷峰纪念日"}, GregorianFestivalCase{3, 8, "国际劳动妇女节"},
        GregorianFestivalCase{3, 12, "植树节"}, GregorianFestivalCase{3, 15, "国际消费者权益日"},
        GregorianFestivalCase{3, 23, "国际气象日"}, GregorianFestivalCase{3, 31, "安全教育日"},
        GregorianFestivalCase{4, 1, "愚人节"}, GregorianFestivalCase{4, 7, "世界卫生日"},
        GregorianFestivalCase{4, 22, "世界地球日"}, GregorianFestivalCase{5, 1, "国际劳动节"},
        GregorianFestivalCase{5, 4, "青年节"}, GregorianFestivalCase{5, 8, "世界红十字日"},
        GregorianFestivalCase{5, 12, "国际护士节"}, GregorianFestivalCase{5, 15, "国际家庭日"},
        GregorianFestivalCase{5, 16, "全国助残日"}, GregorianFestivalCase{5, 17, "国际电信日"},
        GregorianFestivalCase{5, 31, "世界无烟日"}, GregorianFestivalCase{6, 1, "国际儿童节"},
        GregorianFestivalCase{6, 5, "国际环境保护日"}, GregorianFestivalCase{6, 6, "全国爱眼日"},
        GregorianFestivalCase{6, 25, "全国土地日"}, GregorianFestivalCase{6, 26, "国际禁毒日"},
        GregorianFestivalCase{7, 1, "党的生日、香港回归日"}, GregorianFestivalCase{7, 7, "抗日战争胜利日"},
        GregorianFestivalCase{7, 11, "世界人口日"}, GregorianFestivalCase{8, 1, "中国建军节"},
        GregorianFestivalCase{9, 8, "国际扫盲日"}, GregorianFestivalCase{9, 10, "中国教师节"},
        GregorianFestivalCase{9, 20, "中国爱牙日"}, GregorianFestivalCase{9, 27, "世界旅游日"},
        GregorianFestivalCase{9, 28, "世界聋人日"}, GregorianFestivalCase{10, 1, "世界音乐日、国庆节"},
        GregorianFestivalCase{10, 4, "世界动物日"}, GregorianFestivalCase{10, 8, "全国高血压日"},
        GregorianFestivalCase{10, 9, "世界邮政日"}, GregorianFestivalCase{10, 14, "世界标准日"},
        GregorianFestivalCase{10, 24, "联合国日"}, GregorianFestivalCase{11, 1, "万圣节"},
        GregorianFestivalCase{11, 2, "万灵节"}, GregorianFestivalCase{11, 17, "国际学生日"},
        GregorianFestivalCase{12, 5, "国际志愿人员日"}, GregorianFestivalCase{12, 25, "圣诞节"},
        GregorianFestivalCase{12, 24, ""}, GregorianFestivalCase{11, 28, ""}));

TEST(FixedFestivals, FloatingDaysNeedASunday) {
    for (int day = 1; day <= 31; ++day) {
        const std::string sunday = GregorianFestival(5, day, 7);
        if (day >= 8 && day <= 14)
            EXPECT_EQ(sunday, "母亲节") << day;
        else
            EXPECT_NE(sunday, "母亲节") << day;
        const std::string june = GregorianFestival(6, day, 7);
        if (day >= 15 && day <= 21)
            EXPECT_EQ(june, "父亲节") << day;
        else
            EXPECT_NE(june, "父亲节") << day;
        const std::string november = GregorianFestival(11, day, 7);
        if (day >= 22)
            EXPECT_EQ(november, "感恩节") << day;
        else
            EXPECT_NE(november, "感恩节") << day;
        EXPECT_NE(GregorianFestival(11, day, 4), "感恩节") << day;
        EXPECT_NE(GregorianFestival(5, day, 6), "母亲节") << day;
    }
}

// ---------------------------------------------------------------- every day of the range

TEST(LunarRange, EveryDayLiesInItsRowAndAdvancesByOneLunarDay) {
    const CalendarTables& tables = Tables();
    const Day first{1881, 1, 30};
    LunarDate previous = ToLunar(tables, first.y, first.m, first.d);
    ASSERT_FALSE(previous.outOfRange);
    EXPECT_EQ(previous.lunarYear, 1881);
    EXPECT_EQ(previous.lunarMonth, 1);
    EXPECT_EQ(previous.lunarDay, 1);
    int previousDayIndex = 1;  // 甲子
    int days = 1;
    int newYears = 1;

    for (Day day = Next(first); !(day.y == 2061 && day.m == 1 && day.d == 1); day = Next(day), ++days) {
        const LunarDate date = ToLunar(tables, day.y, day.m, day.d);
        const std::string where =
            std::to_string(day.y) + "-" + std::to_string(day.m) + "-" + std::to_string(day.d);
        ASSERT_FALSE(date.outOfRange) << where;
        ASSERT_TRUE(date.lunarYear == day.y || date.lunarYear == day.y - 1) << where;

        // inside a month of its own row
        const LunarYearRow& row = tables.lunarYearTable[date.lunarYear - 1881];
        const int code = row.monthCodes[date.lunarMonth - 1];
        const int length = date.isLeap ? LeapLength(code) : OrdinaryLength(code);
        ASSERT_GT(length, 0) << where << " leap month without a leap code";
        ASSERT_GE(date.lunarDay, 1) << where;
        ASSERT_LE(date.lunarDay, length) << where;

        // exactly one lunar day after the previous one
        const LunarYearRow& previousRow = tables.lunarYearTable[previous.lunarYear - 1881];
        const int previousCode = previousRow.monthCodes[previous.lunarMonth - 1];
        const int previousLength = previous.isLeap ? LeapLength(previousCode) : OrdinaryLength(previousCode);
        if (previous.lunarDay < previousLength) {
            EXPECT_EQ(date.lunarYear, previous.lunarYear) << where;
            EXPECT_EQ(date.lunarMonth, previous.lunarMonth) << where;
            EXPECT_EQ(date.isLeap, previous.isLeap) << where;
            EXPECT_EQ(date.lunarDay, previous.lunarDay + 1) << where;
        } else if (!previous.isLeap && LeapLength(previousCode) > 0) {
            EXPECT_EQ(date.lunarYear, previous.lunarYear) << where;
            EXPECT_EQ(date.lunarMonth, previous.lunarMonth) << where;
            EXPECT_TRUE(date.isLeap) << where;
            EXPECT_EQ(date.lunarDay, 1) << where;
        } else if (previous.lunarMonth < 12) {
            EXPECT_EQ(date.lunarYear, previous.lunarYear) << where;
            EXPECT_EQ(date.lunarMonth, previous.lunarMonth + 1) << where;
            EXPECT_FALSE(date.isLeap) << where;
            EXPECT_EQ(date.lunarDay, 1) << where;
        } else {
            // year rollover: on the next row's new-year date
            EXPECT_EQ(date.lunarYear, previous.lunarYear + 1) << where;
            EXPECT_EQ(date.lunarMonth, 1) << where;
            EXPECT_FALSE(date.isLeap) << where;
            EXPECT_EQ(date.lunarDay, 1) << where;
            EXPECT_EQ(row.newYearYear * 10000 + row.newYearMonth * 100 + row.newYearDay,
                      day.y * 10000 + day.m * 100 + day.d)
                << where;
            ++newYears;
        }

        // the day's stem-branch name advances by one in the cycle of sixty
        const int dayIndex = previousDayIndex % 60 + 1;
        EXPECT_EQ(date.dayName, SixtyName(tables, dayIndex)) << where;
        previousDayIndex = dayIndex;

        previous = date;
        if (::testing::Test::HasFailure()) return;
    }
    EXPECT_EQ(newYears, 180);
    EXPECT_EQ(previous.lunarYear, 2060);
    EXPECT_EQ(previous.lunarMonth, 12);
    EXPECT_EQ(previous.lunarDay, 9);
    EXPECT_EQ(days, 65'715);
}

TEST(LunarRange, EveryRowIsWellFormed) {
    const CalendarTables& tables = Tables();
    for (int i = 0; i < kLunarYearCount; ++i) {
        const LunarYearRow& row = tables.lunarYearTable[i];
        EXPECT_EQ(row.text.size(), 20u) << i;
        EXPECT_EQ(row.newYearYear, 1881 + i);
        int leaps = 0;
        for (int code : row.monthCodes) {
            EXPECT_TRUE(code == 0 || code == 1 || code == 4 || code == 5 || code == 8 || code == 9)
                << row.text;
            if (LeapLength(code) > 0) ++leaps;
        }
        EXPECT_LE(leaps, 1) << row.text;
        // the year runs exactly to the next row's new year
        if (i + 1 < kLunarYearCount) {
            long length = 0;
            for (int code : row.monthCodes) length += OrdinaryLength(code) + LeapLength(code);
            EXPECT_EQ(row.newYearDayCount + length, tables.lunarYearTable[i + 1].newYearDayCount) << row.text;
        }
    }
}

// ---------------------------------------------------------------- Gregorian side and years 1-99

TEST(Gregorian, LeapYears) {
    for (int year : {4, 96, 400, 1600, 2000, 2004, 2024, 4004, 4096, 9996})
        EXPECT_TRUE(IsGregorianLeapYear(year)) << year;
    for (int year : {1, 100, 1700, 1900, 2001, 2100, 4100, 9999})
        EXPECT_FALSE(IsGregorianLeapYear(year)) << year;
    EXPECT_EQ(DaysInMonth(2000, 2), 29);
    EXPECT_EQ(DaysInMonth(1900, 2), 28);
    EXPECT_EQ(DaysInMonth(2024, 4), 30);
    EXPECT_EQ(DaysInMonth(2024, 12), 31);
}

TEST(Gregorian, WeekdaysMatchAnIndependentRuleOverTheWholeRange) {
    EXPECT_EQ(WeekdayIndex(1, 1, 1), 1);  // a Monday in the proleptic calendar
    EXPECT_EQ(WeekdayIndex(2000, 1, 1), 6);
    EXPECT_EQ(WeekdayIndex(1970, 1, 1), 4);
    EXPECT_EQ(WeekdayIndex(9999, 12, 31), 5);
    for (int y = 1; y <= 9999; y += 7)
        for (int m = 1; m <= 12; ++m)
            for (int d : {1, 13, DaysInMonth(y, m)})
                ASSERT_EQ(WeekdayIndex(y, m, d), ReferenceWeekday(y, m, d)) << y << "-" << m << "-" << d;
}

struct ShiftCase {
    int shown, year;
    bool shifted;
};
class ComputationYears : public ::testing::TestWithParam<ShiftCase> {};
TEST_P(ComputationYears, ShiftOnlyYears1To99) {
    const ComputedYear computed = ComputationYear(GetParam().shown);
    EXPECT_EQ(computed.year, GetParam().year);
    EXPECT_EQ(computed.shifted, GetParam().shifted);
    EXPECT_EQ(ShownYear(computed.year, computed.shifted), GetParam().shown);
}
INSTANTIATE_TEST_SUITE_P(EdgeCases, ComputationYears,
                         ::testing::Values(ShiftCase{1, 4001, true}, ShiftCase{50, 4050, true},
                                           ShiftCase{99, 4099, true}, ShiftCase{100, 100, false},
                                           ShiftCase{2024, 2024, false}, ShiftCase{9999, 9999, false}));

TEST(YearsOneTo99, KeepWeekdaysAndLeapYearsAndHaveNoLunarDate) {
    for (int shown = 1; shown <= 99; ++shown) {
        const ComputedYear computed = ComputationYear(shown);
        ASSERT_EQ(IsGregorianLeapYear(computed.year), IsGregorianLeapYear(shown)) << shown;
        for (int m = 1; m <= 12; ++m) {
            ASSERT_EQ(DaysInMonth(computed.year, m), DaysInMonth(shown, m));
            for (int d = 1; d <= DaysInMonth(computed.year, m); ++d) {
                ASSERT_EQ(WeekdayIndex(computed.year, m, d), ReferenceWeekday(shown, m, d))
                    << shown << "-" << m << "-" << d;
                ASSERT_TRUE(ToLunar(Tables(), computed.year, m, d).outOfRange);
            }
        }
    }
}

TEST(YearsOneTo99, LinesShowTheShownYear) {
    EXPECT_EQ(GregorianLine(50, 3, 7), "公元0050年03月07日");
    EXPECT_EQ(GregorianLine(1, 1, 1), "公元0001年01月01日");
    EXPECT_EQ(GregorianLine(2005, 12, 25), "公元2005年12月25日");
    EXPECT_EQ(GregorianLine(9999, 12, 31), "公元9999年12月31日");
    // 0050-03-07 was a Monday in the proleptic calendar, and so was 4050-03-07
    EXPECT_EQ(WeekdayLine(4050, 3, 7).text, "星期一");
    const LunarDate date = ToLunar(Tables(), 4050, 3, 7);
    EXPECT_TRUE(date.outOfRange);
    EXPECT_EQ(LunarLine(Tables(), date), "");
    EXPECT_EQ(GanzhiLine(date), "");
}
