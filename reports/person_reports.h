#pragma once
// The person reports, cell by cell, on a sheet already loaded with its
// template: the single person sheet (grxx.grd) from the values the person
// page shows, and the person list sheet (grxxyl.grd) over the person table,
// read a page of records at a time like the customer lists.

#include "program/company_info.h"
#include "reports/sheet.h"
#include "store/record_store.h"

#include <QDate>
#include <QString>

namespace reports {

inline constexpr const char* kPersonSheetTemplate = "grxx.grd";
inline constexpr const char* kPersonListTemplate = "grxxyl.grd";

// What the person page shows: its nine boxes and the date box.
struct PersonValues {
    QString name, homeAddress, mobile, phs, homePhone, employer, position, hobbies, remarks;
    QDate birthday;
};

// The birthday as the single person sheet prints it: the date without time
// ("yyyy-MM-dd"); empty for no date.
QString birthdayText(const QDate& date);

// Single person sheet.
void fillPersonSheet(Sheet& sheet, const PersonValues& values);

// Person list sheet: the company name read now (or "？？？？..."), "个人信息一览",
// the field names in row 3, then one lined row per record of `persons` (the
// birthday as date-time text) and one empty row at the end. `now` is the
// settings file's section "jbxx" as it is when the report is built.
void fillPersonList(Sheet& sheet, const store::Table& persons, const app::CompanyInfo& now);

}  // namespace reports
