#pragma once
// The command-line almanac: one tab-separated UTF-8 line per day.
//
//   dorvane-calendar FROM [TO]      dates written YYYY-MM-DD, years 0001-9999
//
// Fields: the date (YYYY-MM-DD), lunar year, lunar month, leap (1 or 0), lunar
// day, the Gregorian line, the lunar line, the stem-branch line and the
// weekday line, exactly as the calendar window shows them. Outside the lunar
// range the four numbers are "-" and the lunar and stem-branch lines are empty.

#include "calendar/lunar_engine.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace calendar {

struct Date {
    int year = 0;
    int month = 0;
    int day = 0;
    friend bool operator==(const Date&, const Date&) = default;
};

// Exactly YYYY-MM-DD naming a real day of the years 1 to 9999.
std::optional<Date> ParseAlmanacDate(std::string_view text);
Date NextDay(Date date);
// Appends the line of one day, with its newline.
void AppendAlmanacLine(std::string& out, const CalendarTables& tables, const Date& date);

inline constexpr int kAlmanacUsageError = 2;

// Runs the almanac for the arguments after the program name. Output goes to
// out, messages to err (the arguments in them with control characters
// escaped); the result is the exit status (0, 1 when out fails, or 2 for bad
// input, in which case nothing is written to out).
int RunAlmanac(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

}  // namespace calendar
