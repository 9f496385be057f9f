// The person table as the person page uses it: values, rows, acts on one
// record, and which files the list fill leaves open.
#include "customers/person_record.h"

#include "program/program.h"
#include "store/tables.h"
#include "tests/support/run_dir.h"

#include <gtest/gtest.h>

namespace {

using customers::PersonValues;

PersonValues person(const QString& name, const QString& mobile = QStringLiteral("139"),
                    QDate birthday = QDate(1970, 5, 1)) {
    PersonValues p;
    p.name = name;
    p.homeAddress = name + QStringLiteral("家");
    p.mobile = mobile;
    p.phs = QStringLiteral("phs");
    p.homePhone = QStringLiteral("home");
    p.employer = QStringLiteral("单位");
    p.position = QStringLiteral("经理");
    p.birthday = birthday;
    p.hobbies = QStringLiteral("读书\r\n下棋");
    p.remarks = QStringLiteral("备注");
    return p;
}

struct PersonRecordTest : ::testing::Test {
    testsupport::TempRunDir run;
    app::Program program{run.runDir(), run.registryFile()};
    store::Table persons() { return program.table(store::kPersonFile); }
};

TEST(PersonValuesTest, CompleteNeedsNameAddressAndMobile) {
    EXPECT_TRUE(person(QStringLiteral("甲")).complete());
    for (int missing = 0; missing < 3; ++missing) {
        PersonValues p = person(QStringLiteral("甲"));
        (missing == 0 ? p.name : missing == 1 ? p.homeAddress : p.mobile).clear();
        EXPECT_FALSE(p.complete()) << missing;
    }
    const PersonValues bare{
        .name = QStringLiteral("甲"), .homeAddress = QStringLiteral("a"), .mobile = QStringLiteral("m")};
    EXPECT_TRUE(bare.complete());
}

TEST_F(PersonRecordTest, TheBirthdayIsStoredAsADateWithoutTime) {
    store::Table t = persons();
    const int record = customers::appendPerson(t, person(QStringLiteral("甲")));
    EXPECT_EQ(record, 1);
    t.goTo(1);
    const QDateTime stored = t.read(store::person::Birthday).toDateTime();
    EXPECT_EQ(stored.date(), QDate(1970, 5, 1));
    EXPECT_EQ(stored.time(), QTime(0, 0));
    EXPECT_EQ(PersonValues::fromValues(t.readAll()), person(QStringLiteral("甲")));
}

TEST_F(PersonRecordTest, RowsFollowRecordOrderWithTheirNumbersAndTexts) {
    store::Table t = persons();
    EXPECT_TRUE(customers::readPersonRows(t).empty());
    customers::appendPerson(t, person(QStringLiteral("乙")));
    customers::appendPerson(t, person(QStringLiteral("甲"), QStringLiteral("138"), QDate(1980, 12, 31)));
    const auto rows = customers::readPersonRows(t);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].key, t.keyOf(1));
    EXPECT_EQ(rows[1].key, t.keyOf(2));
    EXPECT_NE(rows[0].key, rows[1].key);
    EXPECT_EQ(rows[1].texts,
              (QStringList{QStringLiteral("甲"), QStringLiteral("甲家"), QStringLiteral("138"),
                           QStringLiteral("phs"), QStringLiteral("home"), QStringLiteral("单位"),
                           QStringLiteral("经理"), QStringLiteral("1980-12-31"),
                           QStringLiteral("读书\r\n下棋"), QStringLiteral("备注")}));
    EXPECT_EQ(customers::personNames(t), (QStringList{QStringLiteral("乙"), QStringLiteral("甲")}));
}

TEST_F(PersonRecordTest, ActsOnTheRecordGivenOnlyWhileItCarriesTheName) {
    store::Table t = persons();
    const store::RecordKey first =
        customers::appendPerson(t, person(QStringLiteral("同名"), QStringLiteral("111")));
    const store::RecordKey second =
        customers::appendPerson(t, person(QStringLiteral("同名"), QStringLiteral("222")));
    ASSERT_TRUE(customers::readPerson(t, second, QStringLiteral("同名")));
    EXPECT_EQ(customers::readPerson(t, second, QStringLiteral("同名"))->mobile, QStringLiteral("222"));
    EXPECT_FALSE(customers::readPerson(t, second, QStringLiteral("别人")));
    EXPECT_FALSE(customers::readPerson(t, second + first + 1, QStringLiteral("同名")));
    EXPECT_FALSE(customers::readPerson(t, 0, QStringLiteral("同名")));

    EXPECT_TRUE(customers::modifyPerson(t, second, QStringLiteral("同名"),
                                        person(QStringLiteral("改名"), QStringLiteral("333"))));
    EXPECT_FALSE(customers::modifyPerson(t, second, QStringLiteral("同名"), person(QStringLiteral("x"))));
    t.goTo(1);
    EXPECT_EQ(t.readText(store::person::Mobile), QStringLiteral("111"));
    t.goTo(2);
    EXPECT_EQ(t.readText(store::person::Name), QStringLiteral("改名"));

    EXPECT_FALSE(customers::deletePerson(t, first, QStringLiteral("改名")));
    EXPECT_EQ(t.count(), 2);
    EXPECT_TRUE(customers::deletePerson(t, second, QStringLiteral("改名")));
    ASSERT_EQ(t.count(), 1);
    t.goTo(1);
    EXPECT_EQ(t.readText(store::person::Mobile), QStringLiteral("111"));
}

// A person listed, then an earlier one removed elsewhere: the acts still go to
// the person listed (its record number changed, its key did not).
TEST_F(PersonRecordTest, ActsFollowThePersonWhenEarlierRecordsGo) {
    store::Table t = persons();
    for (const char* mobile : {"1", "2", "3"})
        customers::appendPerson(t, person(QStringLiteral("同名"), QString::fromUtf8(mobile)));
    const store::RecordKey third = t.keyOf(3);
    t.goTo(1);
    t.markDeleted();
    t.purge();
    EXPECT_EQ(customers::readPerson(t, third, QStringLiteral("同名"))->mobile, QStringLiteral("3"));
    EXPECT_TRUE(customers::modifyPerson(t, third, QStringLiteral("同名"),
                                        person(QStringLiteral("同名"), QStringLiteral("33"))));
    EXPECT_EQ(customers::personNames(t).size(), 2);
    t.goTo(1);
    EXPECT_EQ(t.readText(store::person::Mobile), QStringLiteral("2"));
    t.goTo(2);
    EXPECT_EQ(t.readText(store::person::Mobile), QStringLiteral("33"));
    EXPECT_TRUE(customers::deletePerson(t, third, QStringLiteral("同名")));
    ASSERT_EQ(t.count(), 1);
    t.goTo(1);
    EXPECT_EQ(t.readText(store::person::Mobile), QStringLiteral("2"));
}

TEST_F(PersonRecordTest, FillingTheListClosesOnlyTheTableItOpened) {
    store::Table t = persons();
    customers::appendPerson(t, person(QStringLiteral("甲")));
    program.table(store::kCustomerFile);
    // Open before: stays open, and so does every other table.
    EXPECT_EQ(customers::fillPersonList(program).size(), 1u);
    EXPECT_TRUE(program.tableIsOpen(store::kPersonFile));
    EXPECT_TRUE(program.tableIsOpen(store::kCustomerFile));
    // Closed before: closed again afterwards.
    {
        app::TableUse use(program, store::kPersonFile);
        use.table();
    }
    ASSERT_FALSE(program.tableIsOpen(store::kPersonFile));
    EXPECT_EQ(customers::fillPersonList(program).size(), 1u);
    EXPECT_FALSE(program.tableIsOpen(store::kPersonFile));
    EXPECT_TRUE(program.tableIsOpen(store::kCustomerFile));
}

}  // namespace
