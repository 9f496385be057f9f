#include "calendar/almanac.h"

#include "platform/core/command_line.h"

#include <cctype>

namespace calendar {
namespace {

void AppendPadded(std::string& out, int value, int width) {
    char buffer[16];
    int n = std::snprintf(buffer, sizeof buffer, "%0*d", width, value);
    out.append(buffer, static_cast<std::size_t>(n));
}

void AppendNumber(std::string& out, int value) { AppendPadded(out, value, 1); }

bool AllDigits(std::string_view text) {
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

int ToInt(std::string_view digits) {
    int value = 0;
    for (char c : digits) value = value * 10 + (c - '0');
    return value;
}

// Four digits, '-', two digits, '-', two digits.
bool IsWellFormed(std::string_view text) {
    return text.size() == 10 && text[4] == '-' && text[7] == '-' && AllDigits(text.substr(0, 4)) &&
           AllDigits(text.substr(5, 2)) && AllDigits(text.substr(8, 2));
}

void Message(std::FILE* err, const std::string& text) {
    std::fputs(("dorvane-calendar: " + text + "\n").c_str(), err);
}

// An argument as it may be written back to the terminal.
std::string Shown(const std::string& arg) { return "“" + platform::shownArgument(arg) + "”"; }

}  // namespace

std::optional<Date> ParseAlmanacDate(std::string_view text) {
    if (!IsWellFormed(text)) return std::nullopt;
    Date date{ToInt(text.substr(0, 4)), ToInt(text.substr(5, 2)), ToInt(text.substr(8, 2))};
    if (!IsValidDate(date.year, date.month, date.day)) return std::nullopt;
    return date;
}

Date NextDay(Date date) {
    if (++date.day > DaysInMonth(date.year, date.month)) {
        date.day = 1;
        if (++date.month > 12) {
            date.month = 1;
            ++date.year;
        }
    }
    return date;
}

void AppendAlmanacLine(std::string& out, const CalendarTables& tables, const Date& date) {
    // Years 1-99 are computed as year + 4000, exactly as the window does.
    const ComputedYear computed = ComputationYear(date.year);
    const int year = computed.year;

    AppendPadded(out, date.year, 4);
    out += '-';
    AppendPadded(out, date.month, 2);
    out += '-';
    AppendPadded(out, date.day, 2);
    out += '\t';

    const LunarDate lunar = ToLunar(tables, year, date.month, date.day);
    if (lunar.outOfRange) {
        out += "-\t-\t-\t-\t";
    } else {
        AppendNumber(out, lunar.lunarYear);
        out += '\t';
        AppendNumber(out, lunar.lunarMonth);
        out += '\t';
        out += lunar.isLeap ? '1' : '0';
        out += '\t';
        AppendNumber(out, lunar.lunarDay);
        out += '\t';
    }
    out += GregorianLine(ShownYear(year, computed.shifted), date.month, date.day);
    out += '\t';
    out += LunarLine(tables, lunar);
    out += '\t';
    out += GanzhiLine(lunar);
    out += '\t';
    out += WeekdayLine(year, date.month, date.day).text;
    out += '\n';
}

int RunAlmanac(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
    if (args.empty() || args.size() > 2) {
        Message(err, args.empty() ? "缺少日期" : "参数太多：最多两个日期");
        return kAlmanacUsageError;
    }
    std::optional<Date> dates[2];
    for (std::size_t i = 0; i < args.size(); ++i) {
        dates[i] = ParseAlmanacDate(args[i]);
        if (dates[i]) continue;
        if (IsWellFormed(args[i]))
            Message(err, "没有这一天：" + Shown(args[i]) + "（年份 0001 到 9999）");
        else
            Message(err, "不是 YYYY-MM-DD 形式的日期：" + Shown(args[i]));
        return kAlmanacUsageError;
    }
    const Date from = *dates[0];
    const Date to = args.size() == 2 ? *dates[1] : from;
    if (DayCount(to.year, to.month, to.day) < DayCount(from.year, from.month, from.day)) {
        Message(err, "结束日期 " + Shown(args[1]) + " 早于起始日期 " + Shown(args[0]));
        return kAlmanacUsageError;
    }

    const CalendarTables tables = BuildCalendarTables();
    constexpr std::size_t kFlushAt = 1 << 20;
    std::string buffer;
    buffer.reserve(kFlushAt + 512);
    for (Date date = from;; date = NextDay(date)) {
        AppendAlmanacLine(buffer, tables, date);
        if (buffer.size() >= kFlushAt) {
            std::fwrite(buffer.data(), 1, buffer.size(), out);
            buffer.clear();
        }
        if (date == to) break;
    }
    std::fwrite(buffer.data(), 1, buffer.size(), out);
    std::fflush(out);
    return std::ferror(out) ? 1 : 0;
}

}  // namespace calendar
