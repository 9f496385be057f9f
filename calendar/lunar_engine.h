#pragma once
// Gregorian-to-lunar conversion and the four text lines of the perpetual calendar.
//
// Everything here is a plain function of its arguments and of the read-only
// tables built by BuildCalendarTables; nothing keeps state between calls.
// Texts are UTF-8.
//
// Lunar dates cover the Gregorian days 1881-01-30 .. 2060-12-31. The Gregorian
// side (weekday, leap year, festivals) covers the years 1 to 9999 of the
// proleptic Gregorian calendar. Callers that hold a date in a type limited to
// 100..9999 shift the years 1-99 by 4000 first (ComputationYear).

#include <array>
#include <string>

namespace calendar {

inline constexpr int kFirstLunarYear = 1881;
inline constexpr int kLunarYearCount = 180;

// One lunar year: the 20-digit text it was read from, the Gregorian date of its
// first day and one month code per lunar month (0, 1, 4, 5, 8 or 9).
struct LunarYearRow {
    std::string text;
    int newYearYear = 0;
    int newYearMonth = 0;
    int newYearDay = 0;
    long newYearDayCount = 0;  // DayCount of the new-year date
    std::array<int, 12> monthCodes{};
};

struct CalendarTables {
    std::array<LunarYearRow, kLunarYearCount> lunarYearTable;  // row i: lunar year 1881 + i
    std::array<std::string, 10> heavenlyStems;                 // 甲 .. 癸
    std::array<std::string, 12> earthlyBranches;               // 子 .. 亥
    std::array<std::string, 12> zodiacAnimals;                 // 鼠 .. 猪, paired with the branches
    std::array<std::string, 60> sixtyNames;                    // 甲子 .. 癸亥
};

// Fills the lunar year table, then the stems, the branches (and their animals),
// and last the sixty names, which are composed from the stems and branches.
// A second call on the same object replaces its contents.
void BuildCalendarTables(CalendarTables& tables);
CalendarTables BuildCalendarTables();

struct LunarDate {
    bool outOfRange = true;  // when true the other fields mean nothing
    int lunarYear = 0;       // Gregorian year in which the lunar year began
    int lunarMonth = 0;      // 1-12; a leap month carries the number of the month it follows
    bool isLeap = false;
    int lunarDay = 0;  // 1-30
    std::string yearName;
    std::string monthName;
    std::string dayName;
};

// The year used for date computations and whether it carries the +4000 shift.
struct ComputedYear {
    int year = 0;
    bool shifted = false;
};

inline constexpr int kYearShift = 4000;

bool IsGregorianLeapYear(int year);
int DaysInMonth(int year, int month);
// 1 Monday .. 7 Sunday.
int WeekdayIndex(int year, int month, int day);
// Shown years 1..99 become year + 4000 (ten whole 400-year periods, so weekdays
// and leap years do not change) with shifted set; other years stay as they are.
ComputedYear ComputationYear(int shownYear);
// Undoes ComputationYear.
int ShownYear(int year, bool shifted);

// Days since 1970-01-01 of a proleptic Gregorian date (negative before it).
long DayCount(int year, int month, int day);
// True for a real day of the years 1 to 9999.
bool IsValidDate(int year, int month, int day);

LunarDate ToLunar(const CalendarTables& tables, int year, int month, int day);

// Name n of the sixty names, n first reduced to 1..60.
std::string SixtyName(const CalendarTables& tables, int n);
// The zodiac animal of a stem-branch year name (paired with its branch).
std::string ZodiacAnimal(const CalendarTables& tables, const std::string& yearName);
// n in simplified Chinese numerals; 10-19 are written 十, 十一 .. 十九.
std::string ChineseNumeral(int n);
// Reign era of a lunar year, e.g. 光绪七, 宣统元, 民国三十七; empty outside 1881-1948.
std::string EraText(int lunarYear);
// 正 二 .. 九 十 十一 腊, with 闰 before the name of a leap month.
std::string LunarMonthName(int month, bool leap);
// 初一 .. 初十 十一 .. 十九 二十 廿一 .. 廿九 三十.
std::string LunarDayName(int day);
// e.g. "(春节)"; empty when the day is no lunar festival.
std::string LunarFestival(int lunarMonth, int lunarDay);
// Festival or commemorative day of a Gregorian day; weekday as WeekdayIndex.
// When several apply the last one in the list wins.
std::string GregorianFestival(int month, int day, int weekday);

// 公元0050年03月07日
std::string GregorianLine(int shownYear, int month, int day);
// " 光绪七年 巳蛇年 正月 初一 (春节)"; empty when out of range.
std::string LunarLine(const CalendarTables& tables, const LunarDate& date);
// "庚子年 戊寅月 甲辰日"; empty when out of range.
std::string GanzhiLine(const LunarDate& date);

struct WeekdayText {
    std::string text;      // 星期六, or 星期日  母亲节
    bool weekend = false;  // Saturday or Sunday
};
WeekdayText WeekdayLine(int year, int month, int day);

}  // namespace calendar
