#include "reports/person_reports.h"

#include "reports/record_pages.h"
#include "reports/record_rows.h"
#include "store/tables.h"

namespace reports {

namespace {
constexpr int kListFields = 10;
constexpr int kListColumns = 14;  // the template's width: the lines run across it
constexpr int kListHeaderRows = 3;
}  // namespace

QString birthdayText(const QDate& date) {
    return date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

void fillPersonSheet(Sheet& sheet, const PersonValues& v) {
    struct Cell {
        int row;
        int column;
        QString text;
    };
    const Cell cells[] = {
        {1, 1, v.name},
        {2, 1, QStringLiteral("个人信息")},
        {3, 1, QStringLiteral("姓名")},
        {3, 2, v.name},
        {3, 4, QStringLiteral("家庭电话")},
        {3, 5, v.homePhone},
        {4, 1, QStringLiteral("家庭住址")},
        {4, 2, v.homeAddress},
        {4, 4, QStringLiteral("工作单位")},
        {4, 5, v.employer},
        {5, 1, QStringLiteral("联系手机")},
        {5, 2, v.mobile},
        {5, 4, QStringLiteral("所任何职")},
        {5, 5, v.position},
        {6, 1, QStringLiteral("大(小)灵通")},
        {6, 2, v.phs},
        {6, 4, QStringLiteral("生日")},
        {6, 5, birthdayText(v.birthday)},
        {7, 1, QStringLiteral("个人爱好")},
        {7, 2, v.hobbies},
        {7, 4, QStringLiteral("备注")},
        {7, 5, v.remarks},
    };
    for (const Cell& c : cells) sheet.SetCellText(c.row, c.column, c.text);
    // The values wrap within their cells on paper rather than being cut.
    for (int row = 3; row <= 7; ++row)
        for (int column : {2, 5}) {
            CellFormat format = sheet.cell(row, column).format;
            format.wrap = true;
            sheet.setCellFormat(row, column, format);
        }
}

void fillPersonList(Sheet& sheet, const store::Table& persons, const app::CompanyInfo& now) {
    const QString& name = now[app::CompanyInfo::Name];
    sheet.SetCellText(1, 1, name.isEmpty() ? QStringLiteral("？？？？...") : name);
    sheet.SetCellText(2, 1, QStringLiteral("个人信息一览"));
    const RecordPages names(persons);
    for (int c = 1; c <= kListFields; ++c) sheet.SetCellText(kListHeaderRows, c, names.fieldName(c));
    sheet.SetFixedRows(kListHeaderRows);
    sheet.KeepRows(kListHeaderRows);
    // Texts as stored; the birthday (a date-time) as "yyyy-MM-dd hh:mm:ss".
    sheet.SetFollowingRows(listRows(sheet, persons, kListColumns,
                                    [](int column) { return column <= kListFields ? column : 0; }));
}

}  // namespace reports
