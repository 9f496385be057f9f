#include "calendar/lunar_engine.h"

#include <cstddef>
#include <string_view>

namespace calendar {
namespace {

// One row per lunar year 1881..2060: positions 1-8 the Gregorian date of the
// lunar new year (YYYYMMDD), positions 9-20 one code per lunar month:
// 0 = 29 days, 1 = 30 days; 4, 5, 8, 9 = 29, 29, 30, 30 days followed by a
// leap month of 29, 30, 29, 30 days.
constexpr const char* kLunarYearRows[kLunarYearCount] = {
    "18810130010101811010", "18820218010101011011", "18830208001001011101", "18840128100141011011",
    "18850215100100101011", "18860204101010010101", "18870124110810010101", "18880212101101001010",
    "18890131101101010101", "18900121081011010101", "18910209010101011011", "18920130001008110111",
    "18930217001001010111", "18940206010100101011", "18950126101080101010", "18960213111010010101",
    "18970202011010101010", "18980122108110101010", "18990210101010110101", "19000131010010181101",
    "19010219010010101110", "19020208101001010111", "19030129010141001101", "19040216110100100110",
    "19050204110110010101", "19060125011501010101", "19070213010101101010", "19080202100110101101",
    "19090122080101011101", "19100210010010101110", "19110130101008011011", "19120218101001001101",
    "19130206110100100101", "19140126110150100101", "19150214101101010100", "19160203110101101010",
    "19170123141011011010", "19180211100101011011", "19190201010010510111", "19200220010010010111",
    "19210208101001001011", "19220128101141001011", "19230216011010100101", "19240205011011010100",
    "19250124101510110101", "19260213001010110110", "19270202100101010111", "19280123080100101111",
    "19290210010010010111", "19300130011008010110", "19310217110101001010", "19320206111010100101",
    "19330126011090101001", "19340214010110101101", "19350204001010110110", "19360124105001101110",
    "19370211100100101110", "19380131110010501101", "19390219110010010101", "19400208110101001010",
    "19410127110115001010", "19420215101101010101", "19430205010101101010", "19440125101501011011",
    "19450213001001011101", "19460202100100101101", "19470122180100101011", "19480210101010010101",
    "19490129101101410101", "19500217011011001010", "19510206101101010101", "19520127010150110101",
    "19530214010011011010", "19540203101001011011", "19550124015001010111", "19560212010100101011",
    "19570131101010081010", "19580218111010010101", "19590208011010101010", "19600128101018101010",
    "19610215101010110101", "19620205010010110110", "19630125101410101110", "19640213101001010111",
    "19650202010100100110", "19660121118100100110", "19670209110110010101", "19680130010110810101",
    "19690217010101101010", "19700206100101101101", "19710127010081011101", "19720215010010101101",
    "19730203101001001101", "19740123110801001101", "19750211110100100101", "19760131110101080101",
    "19770218101101010100", "19780207101101101010", "19790128100109011010", "19800216100101011011",
    "19810205010010011011", "19820125101410010111", "19830213101001001011", "19840202101100100811",
    "19850220011010100101", "19860209011011010100", "19870129101018110100", "19880217101010110110",
    "19890206100101010111", "19900127010080101111", "19910215010010010111", "19920204011001001011",
    "19930123018101001010", "19940210111010100101", "19950131011010180101", "19960219010110101100",
    "19970207101010110110", "19980128100141101101", "19990216100100101110", "20000205110010010110",
    "20010124110810010101", "20020212110101001010", "20030201110110100101", "20040122081101010101",
    "20050209010101101010", "20060129101010811011", "20070218001001011101", "20080207100100101101",
    "20090126110080101011", "20100214101010010101", "20110203101101001010", "20120123101810101010",
    "20130210101011010101", "20140131010101018101", "20150219010010111010", "20160208101001011011",
    "20170128010105010111", "20180216010100101011", "20190205101010010011", "20200125011810010101",
    "20210212011010101010", "20220201101011010101", "20230122080110110101", "20240210010010110110",
    "20250129101008101110", "20260217101001001110", "20270206110100100110", "20280126111080100110",
    "20290213110101010011", "20300203010110101010", "20310123018101101010", "20320211100101101101",
    "20330131010010101181", "20340219010010101101", "20350208101001001101", "20360128110105001011",
    "20370215110100100101", "20380204110101010010", "20390124110181010100", "20400212101101011010",
    "20410201010101101101", "20420122080101011011", "20430210010010011011", "20440130101001410111",
    "20450217101001001011", "20460206101010100101", "20470126101150100101", "20480214011011010010",
    "20490202101011011010", "20500123015010110110", "20510211100100110111", "20520201010010081111",
    "20530219010010010111", "20540208011001001011", "20550128011015001010", "20560215111010100101",
    "20570204011010110010", "20580124101501101100", "20590212101010101110", "20600202100100101110",
};

constexpr const char* kStems[10] = {"甲", "乙", "丙", "丁", "戊", "己", "庚", "辛", "壬", "癸"};
constexpr const char* kBranches[12] = {"子", "丑", "寅", "卯", "辰", "巳",
                                       "午", "未", "申", "酉", "戌", "亥"};
constexpr const char* kAnimals[12] = {"鼠", "牛", "虎", "兔", "龙", "蛇", "马", "羊", "猴", "鸡", "狗", "猪"};
constexpr const char* kDigits[10] = {"零", "一", "二", "三", "四", "五", "六", "七", "八", "九"};

struct Festival {
    int month;
    int day;
    const char* text;
};

constexpr Festival kLunarFestivals[] = {
    {1, 1, "(春节)"},   {1, 15, "(元宵节)"}, {2, 2, "(中和节)"}, {5, 5, "(端午节)"},
    {7, 7, "(七巧节)"}, {8, 15, "(中秋节)"}, {9, 9, "(重阳节)"}, {12, 8, "(腊八节)"},
};

// Compared in this order; a later match replaces an earlier one.
constexpr Festival kGregorianFestivals[] = {
    {1, 1, "元旦"},
    {2, 14, "情人节"},
    {3, 5, "雷峰纪念日"},
    {3, 8, "国际劳动妇女节"},
    {3, 12, "植树节"},
    {3, 15, "国际消费者权益日"},
    {3, 23, "国际气象日"},
    {3, 31, "安全教育日"},
    {4, 1, "愚人节"},
    {4, 7, "世界卫生日"},
    {4, 22, "世界地球日"},
    {5, 1, "国际劳动节"},
    {5, 4, "青年节"},
    {5, 8, "世界红十字日"},
    {5, 12, "国际护士节"},
    {5, 15, "国际家庭日"},
    {5, 16, "全国助残日"},
    {5, 17, "国际电信日"},
    {5, 31, "世界无烟日"},
    {6, 1, "国际儿童节"},
    {6, 5, "国际环境保护日"},
    {6, 6, "全国爱眼日"},
    {6, 25, "全国土地日"},
    {6, 26, "国际禁毒日"},
    {7, 1, "党的生日、香港回归日"},
    {7, 7, "抗日战争胜利日"},
    {7, 11, "世界人口日"},
    {8, 1, "中国建军节"},
    {9, 8, "国际扫盲日"},
    {9, 10, "中国教师节"},
    {9, 20, "中国爱牙日"},
    {9, 27, "世界旅游日"},
    {9, 28, "世界聋人日"},
    {10, 1, "世界音乐日、国庆节"},
    {10, 4, "世界动物日"},
    {10, 8, "全国高血压日"},
    {10, 9, "世界邮政日"},
    {10, 14, "世界标准日"},
    {10, 24, "联合国日"},
    {11, 1, "万圣节"},
    {11, 2, "万灵节"},
    {11, 17, "国际学生日"},
    {12, 5, "国际志愿人员日"},
    {12, 25, "圣诞节"},
};

constexpr int kSunday = 7;

// Days of the ordinary month and of the leap month that follows it (0: none).
struct MonthLengths {
    int ordinary;
    int leap;
};

MonthLengths LengthsOfCode(int code) {
    switch (code) {
        case 0:
            return {29, 0};
        case 1:
            return {30, 0};
        case 4:
            return {29, 29};
        case 5:
            return {29, 30};
        case 8:
            return {30, 29};
        case 9:
            return {30, 30};
        default:
            return {0, 0};
    }
}

int Digits(std::string_view text, std::size_t pos, std::size_t count) {
    int value = 0;
    for (std::size_t i = pos; i < pos + count; ++i) value = value * 10 + (text[i] - '0');
    return value;
}

LunarYearRow ParseRow(std::string_view text) {
    LunarYearRow row;
    row.text = std::string(text);
    row.newYearYear = Digits(text, 0, 4);
    row.newYearMonth = Digits(text, 4, 2);
    row.newYearDay = Digits(text, 6, 2);
    row.newYearDayCount = DayCount(row.newYearYear, row.newYearMonth, row.newYearDay);
    for (int m = 0; m < 12; ++m) row.monthCodes[m] = text[8 + m] - '0';
    return row;
}

constexpr long CivilDayCount(int year, int month, int day) {
    // Counted in years that start on 1 March, so the leap day ends a year.
    const long y = static_cast<long>(year) - (month <= 2 ? 1 : 0);
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yearOfEra = y - era * 400;
    const long dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

constexpr long kFirstLunarDay = CivilDayCount(1881, 1, 30);
constexpr long kLastLunarDay = CivilDayCount(2060, 12, 31);

// Byte length of the UTF-8 character that starts with lead.
std::size_t Utf8Length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead >> 5) == 0x6) return 2;
    if ((lead >> 4) == 0xE) return 3;
    return 4;
}

std::string TwoDigits(int n) {
    std::string s = std::to_string(n);
    return s.size() < 2 ? "0" + s : s;
}

}  // namespace

void BuildCalendarTables(CalendarTables& tables) {
    for (int i = 0; i < kLunarYearCount; ++i) tables.lunarYearTable[i] = ParseRow(kLunarYearRows[i]);
    for (int i = 0; i < 10; ++i) tables.heavenlyStems[i] = kStems[i];
    for (int i = 0; i < 12; ++i) {
        tables.earthlyBranches[i] = kBranches[i];
        tables.zodiacAnimals[i] = kAnimals[i];
    }
    // Name n (1-based) pairs stem n mod 10 with branch n mod 12.
    for (int n = 1; n <= 60; ++n)
        tables.sixtyNames[n - 1] = tables.heavenlyStems[(n - 1) % 10] + tables.earthlyBranches[(n - 1) % 12];
}

CalendarTables BuildCalendarTables() {
    CalendarTables tables;
    BuildCalendarTables(tables);
    return tables;
}

bool IsGregorianLeapYear(int year) { return year % 400 == 0 || (year % 4 == 0 && year % 100 != 0); }

int DaysInMonth(int year, int month) {
    static constexpr int kLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    if (month == 2 && IsGregorianLeapYear(year)) return 29;
    return kLengths[month - 1];
}

long DayCount(int year, int month, int day) { return CivilDayCount(year, month, day); }

bool IsValidDate(int year, int month, int day) {
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
           day <= DaysInMonth(year, month);
}

int WeekdayIndex(int year, int month, int day) {
    // 1970-01-01 was a Thursday.
    const long count = DayCount(year, month, day);
    const long fromMonday = ((count + 3) % 7 + 7) % 7;
    return static_cast<int>(fromMonday) + 1;
}

ComputedYear ComputationYear(int shownYear) {
    if (shownYear >= 1 && shownYear <= 99) return {shownYear + kYearShift, true};
    return {shownYear, false};
}

int ShownYear(int year, bool shifted) { return shifted ? year - kYearShift : year; }

LunarDate ToLunar(const CalendarTables& tables, int year, int month, int day) {
    LunarDate result;
    const long d = DayCount(year, month, day);
    if (d < kFirstLunarDay || d > kLastLunarDay) return result;

    // The row is found by position alone; a day before its year's new year
    // belongs to the previous row.
    int lunarYear = year;
    const LunarYearRow* row = &tables.lunarYearTable[year - kFirstLunarYear];
    if (d < row->newYearDayCount) {
        lunarYear = year - 1;
        row = &tables.lunarYearTable[lunarYear - kFirstLunarYear];
    }

    const long dayNumber = d - kFirstLunarDay + 1;  // 1 on 1881-01-30 (甲子)
    const int k = static_cast<int>(d - row->newYearDayCount) + 1;

    int acc = 0;
    for (int m = 1; m <= 12 && result.lunarMonth == 0; ++m) {
        const MonthLengths lengths = LengthsOfCode(row->monthCodes[m - 1]);
        if (k - acc <= lengths.ordinary) {
            result.lunarMonth = m;
            result.lunarDay = k - acc;
            break;
        }
        acc += lengths.ordinary;
        if (lengths.leap > 0) {
            if (k - acc <= lengths.leap) {
                result.lunarMonth = m;
                result.isLeap = true;
                result.lunarDay = k - acc;
                break;
            }
            acc += lengths.leap;
        }
    }
    if (result.lunarMonth == 0) return result;  // past the row's last month: not covered

    result.outOfRange = false;
    result.lunarYear = lunarYear;
    result.dayName = SixtyName(tables, static_cast<int>(dayNumber % 60));
    result.yearName = SixtyName(tables, (lunarYear - kFirstLunarYear) + 18);
    // Leap months do not advance the month count.
    result.monthName = SixtyName(tables, (lunarYear - kFirstLunarYear) * 12 + result.lunarMonth + 26);
    return result;
}

std::string SixtyName(const CalendarTables& tables, int n) {
    int r = n % 60;
    if (r < 0) r += 60;
    if (r == 0) r = 60;
    return tables.sixtyNames[r - 1];
}

std::string ZodiacAnimal(const CalendarTables& tables, const std::string& yearName) {
    if (yearName.empty()) return {};
    const std::size_t first = Utf8Length(static_cast<unsigned char>(yearName[0]));
    if (first >= yearName.size()) return {};
    const std::string branch =
        yearName.substr(first, Utf8Length(static_cast<unsigned char>(yearName[first])));
    for (int i = 0; i < 12; ++i)
        if (tables.earthlyBranches[i] == branch) return tables.zodiacAnimals[i];
    return {};
}

std::string ChineseNumeral(int n) {
    if (n < 0) return "负" + ChineseNumeral(-n);
    if (n < 10) return kDigits[n];
    if (n < 20) return std::string("十") + (n % 10 ? kDigits[n % 10] : "");
    // Larger numbers: place by place, one 零 for each run of zeros inside.
    static constexpr const char* kUnits[] = {"", "十", "百", "千", "万"};
    std::string digits = std::to_string(n);
    if (digits.size() > 5) return digits;
    std::string text;
    bool pendingZero = false;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        const int digit = digits[i] - '0';
        const std::size_t place = digits.size() - 1 - i;
        if (digit == 0) {
            pendingZero = true;
            continue;
        }
        if (pendingZero) text += kDigits[0];
        pendingZero = false;
        text += kDigits[digit];
        text += kUnits[place];
    }
    return text;
}

std::string EraText(int lunarYear) {
    if (lunarYear >= 1881 && lunarYear <= 1908) return "光绪" + ChineseNumeral(lunarYear - 1874);
    if (lunarYear == 1909) return "宣统元";
    if (lunarYear >= 1910 && lunarYear <= 1911) return "宣统" + ChineseNumeral(lunarYear - 1908);
    if (lunarYear == 1912) return "民国元";
    if (lunarYear >= 1913 && lunarYear <= 1948) return "民国" + ChineseNumeral(lunarYear - 1911);
    return {};
}

std::string LunarMonthName(int month, bool leap) {
    std::string name;
    switch (month) {
        case 1:
            name = "正";
            break;
        case 10:
            name = "十";
            break;
        case 11:
            name = "十一";
            break;
        case 12:
            name = "腊";
            break;
        default:
            name = ChineseNumeral(month);
            break;
    }
    return leap ? "闰" + name : name;
}

std::string LunarDayName(int day) {
    if (day >= 1 && day <= 10) return "初" + ChineseNumeral(day);
    if (day >= 11 && day <= 19) return std::string("十") + kDigits[day % 10];
    if (day == 20) return "二十";
    if (day >= 21 && day <= 29) return std::string("廿") + kDigits[day % 10];
    if (day == 30) return "三十";
    return {};
}

std::string LunarFestival(int lunarMonth, int lunarDay) {
    for (const Festival& f : kLunarFestivals)
        if (f.month == lunarMonth && f.day == lunarDay) return f.text;
    return {};
}

std::string GregorianFestival(int month, int day, int weekday) {
    std::string text;
    for (const Festival& f : kGregorianFestivals)
        if (f.month == month && f.day == day) text = f.text;
    if (weekday == kSunday) {
        if (month == 5 && day >= 8 && day <= 14) text = "母亲节";
        if (month == 6 && day >= 15 && day <= 21) text = "父亲节";
        if (month == 11 && day >= 22) text = "感恩节";
    }
    return text;
}

std::string GregorianLine(int shownYear, int month, int day) {
    std::string year = std::to_string(shownYear);
    if (year.size() < 4) year.insert(0, 4 - year.size(), '0');
    return "公元" + year + "年" + TwoDigits(month) + "月" + TwoDigits(day) + "日";
}

std::string LunarLine(const CalendarTables& tables, const LunarDate& date) {
    if (date.outOfRange) return {};
    std::string line = " ";
    const std::string era = EraText(date.lunarYear);
    if (!era.empty()) line += era + "年 ";
    // The year's branch character followed by its animal, e.g. 巳蛇.
    const std::size_t first = Utf8Length(static_cast<unsigned char>(date.yearName[0]));
    line += date.yearName.substr(first) + ZodiacAnimal(tables, date.yearName);
    line += "年 " + LunarMonthName(date.lunarMonth, date.isLeap) + "月 " + LunarDayName(date.lunarDay) + " ";
    line += LunarFestival(date.lunarMonth, date.lunarDay);
    return line;
}

std::string GanzhiLine(const LunarDate& date) {
    if (date.outOfRange) return {};
    return date.yearName + "年 " + date.monthName + "月 " + date.dayName + "日";
}

WeekdayText WeekdayLine(int year, int month, int day) {
    const int weekday = WeekdayIndex(year, month, day);
    WeekdayText result;
    result.text = "星期" + (weekday == kSunday ? std::string("日") : ChineseNumeral(weekday));
    const std::string festival = GregorianFestival(month, day, weekday);
    if (!festival.empty()) result.text += "  " + festival;
    result.weekend = weekday >= 6;
    return result;
}

}  // namespace calendar
