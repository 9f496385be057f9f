// The person reports cell by cell: the single person sheet from the page's
// values, and the person list over the person table.
#include "reports/person_reports.h"

#include "program/company_info.h"
#include "store/tables.h"
#include "tests/regions/region_data.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace reports;
namespace p = store::person;

namespace {

Sheet templateSheet(const char* name) {
    Sheet s;
    EXPECT_TRUE(s.LoadTemplate(QStringLiteral(DORVANE_SOURCE_DIR "/data/") + QString::fromUtf8(name)))
        << name;
    return s;
}

QString text(const Sheet& s, int row, int column) { return s.cell(row, column).text; }

PersonValues samplePerson() {
    PersonValues v;
    v.name = QStringLiteral("张三");
    v.homeAddress = QStringLiteral("西湖区1号");
    v.mobile = QStringLiteral("13800000000");
    v.phs = QStringLiteral("86000000");
    v.homePhone = QStringLiteral("0571-3333");
    v.employer = QStringLiteral("东方贸易");
    v.position = QStringLiteral("经理");
    v.hobbies = QStringLiteral("象棋");
    v.remarks = QStringLiteral("无");
    v.birthday = QDate(1975, 3, 9);
    return v;
}

TEST(SinglePersonSheet, CellsOfThePageValues) {
    Sheet s = templateSheet(kPersonSheetTemplate);
    fillPersonSheet(s, samplePerson());
    struct Cell {
        int row, column;
        const char* text;
    };
    const Cell cells[] = {
        {1, 1, "张三"},     {2, 1, "个人信息"},   {3, 1, "姓名"},       {3, 2, "张三"},
        {3, 4, "家庭电话"}, {3, 5, "0571-3333"},  {4, 1, "家庭住址"},   {4, 2, "西湖区1号"},
        {4, 4, "工作单位"}, {4, 5, "东方贸易"},   {5, 1, "联系手机"},   {5, 2, "13800000000"},
        {5, 4, "所任何职"}, {5, 5, "经理"},       {6, 1, "大(小)灵通"}, {6, 2, "86000000"},
        {6, 4, "生日"},     {6, 5, "1975-03-09"}, {7, 1, "个人爱好"},   {7, 2, "象棋"},
        {7, 4, "备注"},     {7, 5, "无"},
    };
    for (const Cell& c : cells)
        EXPECT_EQ(text(s, c.row, c.column), QString::fromUtf8(c.text)) << c.row << "," << c.column;
    EXPECT_EQ(s.rowCount(), 7);
}

TEST(SinglePersonSheet, BirthdayIsTheDateWithoutTime) {
    EXPECT_EQ(birthdayText(QDate(2001, 12, 31)), QStringLiteral("2001-12-31"));
    EXPECT_EQ(birthdayText(QDate()), QString());
}

struct Persons : testsupport::RegionData {
    store::Table persons() { return program.table(store::kPersonFile); }
    void add(const QString& name, const QDateTime& birthday) {
        store::Values v(10, QString());
        for (int field = 1; field <= 10; ++field)
            v[std::size_t(field - 1)] = QStringLiteral("%1-%2").arg(name).arg(field);
        v[p::Name - 1] = name;
        v[p::Birthday - 1] = birthday;
        persons().append(v);
    }
    Sheet list() {
        Sheet s = templateSheet(kPersonListTemplate);
        s.PrepareSheet();
        fillPersonList(s, persons(), app::readCompanyInfo(program.settingsFile()));
        return s;
    }
};

TEST(PersonListSheet, HeaderAndOneLinedRowPerPerson) {
    Persons d;
    app::CompanyInfo info;
    info[app::CompanyInfo::Name] = QStringLiteral("东方贸易公司");
    ASSERT_TRUE(app::writeCompanyInfo(d.program.settingsFile(), info));
    d.add(QStringLiteral("张三"), QDateTime(QDate(1975, 3, 9), QTime(0, 0)));
    d.add(QStringLiteral("李四"), QDateTime(QDate(1980, 11, 2), QTime(8, 30, 5)));
    const Sheet s = d.list();
    EXPECT_EQ(text(s, 1, 1), QStringLiteral("东方贸易公司"));
    EXPECT_EQ(text(s, 2, 1), QStringLiteral("个人信息一览"));
    const QStringList names = {"姓名",     "家庭住址", "联系手机", "小(大)灵通", "家庭电话",
                               "工作单位", "所任何职", "生日",     "个人爱好",   "备注"};
    for (int c = 1; c <= 10; ++c) EXPECT_EQ(text(s, 3, c), names[c - 1]) << c;
    EXPECT_EQ(s.fixedRows(), 3);
    ASSERT_EQ(s.rowCount(), 3 + 2 + 1);
    EXPECT_EQ(text(s, 4, 1), QStringLiteral("张三"));
    EXPECT_EQ(text(s, 4, 2), QStringLiteral("张三-2"));
    EXPECT_EQ(text(s, 4, 10), QStringLiteral("张三-10"));
    // The birthday as date-time text.
    EXPECT_EQ(text(s, 4, 8), QStringLiteral("1975-03-09 00:00:00"));
    EXPECT_EQ(text(s, 5, 8), QStringLiteral("1980-11-02 08:30:05"));
    // Lines across the template's fourteen columns.
    for (int row : {4, 5})
        for (int c = 1; c <= 14; ++c) EXPECT_EQ(s.cell(row, c).lines, cellLine::All) << row << "," << c;
    for (int c = 1; c <= 14; ++c) EXPECT_EQ(s.cell(6, c).lines, 0u);
}

TEST(PersonListSheet, EmptyCompanyNameAndNoPersons) {
    Persons d;
    const Sheet s = d.list();
    EXPECT_EQ(text(s, 1, 1), QStringLiteral("？？？？..."));
    EXPECT_EQ(s.rowCount(), 4);
}

}  // namespace
