// The customer model without any window: reads, adds, modifies and removes by
// key, refuses to write over a customer changed or removed since it was read,
// announces every change, and refuses changes while long work runs.
#include "customers/customer_model.h"

#include "program/program.h"
#include "store/tables.h"
#include "tests/support/run_dir.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

namespace f = store::customer;
using customers::CustomerModel;
using customers::CustomerRecord;
using Outcome = CustomerModel::Outcome;

store::Values customer(const QString& name, const QString& region = QStringLiteral("华北")) {
    store::Values v = customers::emptyCustomerValues();
    v[f::Name - 1] = name;
    v[f::Region - 1] = region;
    v[f::ShortCode - 1] = name + QStringLiteral("码");
    v[f::Photo - 1] = name.toUtf8();
    return v;
}

struct CustomerModelTest : ::testing::Test {
    CustomerModelTest() {
        for (const char* n : {"甲", "乙", "丙", "丁"}) model.add(customer(QString::fromUtf8(n)));
    }
    QStringList names() { return program.table(store::kCustomerFile).readColumn(f::Name); }

    testsupport::TempRunDir run;
    app::Program program{run.runDir(), run.registryFile()};
    CustomerModel& model = CustomerModel::of(program);
};

TEST_F(CustomerModelTest, OneModelPerProgram) {
    EXPECT_EQ(&CustomerModel::of(program), &model);
    app::Program other{run.runDir(), run.registryFile()};
    EXPECT_NE(&CustomerModel::of(other), &model);
}

TEST_F(CustomerModelTest, ValuesAndTheRequiredFields) {
    const store::Values empty = customers::emptyCustomerValues();
    ASSERT_EQ(int(empty.size()), f::kFieldCount);
    EXPECT_EQ(empty[f::Photo - 1].typeId(), QMetaType::QByteArray);
    EXPECT_FALSE(customers::hasNameAndRegion(empty));
    EXPECT_FALSE(customers::hasNameAndRegion(customer(QStringLiteral("甲"), QString())));
    EXPECT_FALSE(customers::hasNameAndRegion(customer(QString())));
    EXPECT_TRUE(customers::hasNameAndRegion(customer(QStringLiteral("甲"))));
}

TEST_F(CustomerModelTest, ReadsByKeyAndByPlace) {
    const std::optional<CustomerRecord> third = model.atRecord(3);
    ASSERT_TRUE(third);
    EXPECT_EQ(third->name(), QStringLiteral("丙"));
    EXPECT_EQ(model.recordOf(third->key), 3);
    EXPECT_EQ(model.read(third->key)->values, customer(QStringLiteral("丙")));
    EXPECT_FALSE(model.atRecord(0));
    EXPECT_FALSE(model.atRecord(5));
    EXPECT_EQ(model.findByShortCode(QStringLiteral("乙码"))->name(), QStringLiteral("乙"));
    EXPECT_FALSE(model.findByShortCode(QStringLiteral("无")));
    EXPECT_EQ(model.findByName(QStringLiteral("丁"))->key, model.atRecord(4)->key);
    // The lookups leave the table's cursor where it was.
    store::Table t = program.table(store::kCustomerFile);
    t.goTo(2);
    model.findByShortCode(QStringLiteral("丁码"));
    model.findByName(QStringLiteral("甲"));
    EXPECT_EQ(t.position(), 2);
}

// Every write goes to the customer read, wherever it is now; one changed or
// removed since is not written over unless the caller says so.
struct WriteCase {
    const char* name;
    bool remove;    // remove instead of modify
    int meanwhile;  // 0 nothing, 1 an earlier customer removed, 2 this one changed, 3 this one removed
    bool force;     // overwriteChanges / evenIfChanged
    Outcome outcome;
    std::vector<const char*> namesAfter;
};

class CustomerWrites : public CustomerModelTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(CustomerWrites, ActOnTheCustomerReadOrOnNothing) {
    const WriteCase& c = GetParam();
    const CustomerRecord shown = *model.atRecord(3);  // 丙
    store::Table t = program.table(store::kCustomerFile);
    if (c.meanwhile == 1) ASSERT_TRUE(t.removeKey(model.atRecord(1)->key));
    if (c.meanwhile == 2) {
        store::Values other = shown.values;
        other[f::Address - 1] = QStringLiteral("别处改的");
        ASSERT_TRUE(t.modifyKey(shown.key, other));
    }
    if (c.meanwhile == 3) ASSERT_TRUE(t.removeKey(shown.key));

    QSignalSpy changed(&model, &CustomerModel::customerChanged);
    QSignalSpy removed(&model, &CustomerModel::customerRemoved);
    const Outcome outcome =
        c.remove ? model.remove(shown, c.force)
                 : model.modify(shown, customer(QStringLiteral("丙改"), QStringLiteral("西南")), c.force);
    EXPECT_EQ(outcome, c.outcome);
    QStringList expected;
    for (const char* n : c.namesAfter) expected << QString::fromUtf8(n);
    EXPECT_EQ(names(), expected);
    const bool done = outcome == Outcome::Done;
    EXPECT_EQ(changed.count(), done && !c.remove ? 1 : 0);
    EXPECT_EQ(removed.count(), done && c.remove ? 1 : 0);
    if (done && !c.remove) {
        EXPECT_EQ(changed[0][0].toLongLong(), shown.key);
        EXPECT_EQ(changed[0][1].toString(), QStringLiteral("丙"));  // as it was before
        EXPECT_EQ(changed[0][2].toString(), QStringLiteral("华北"));
        EXPECT_EQ(model.read(shown.key)->values, customer(QStringLiteral("丙改"), QStringLiteral("西南")));
    }
    if (done && c.remove) {
        EXPECT_EQ(removed[0][0].toLongLong(), shown.key);
        EXPECT_EQ(removed[0][1].toString(), QStringLiteral("丙"));
        EXPECT_FALSE(model.read(shown.key));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CustomerWrites,
    ::testing::Values(
        WriteCase{"Modify", false, 0, false, Outcome::Done, {"甲", "乙", "丙改", "丁"}},
        WriteCase{"ModifyAfterAnEarlierOneWent", false, 1, false, Outcome::Done, {"乙", "丙改", "丁"}},
        WriteCase{"ModifyOfAChangedOne", false, 2, false, Outcome::Changed, {"甲", "乙", "丙", "丁"}},
        WriteCase{"ModifyOfAChangedOneConfirmed", false, 2, true, Outcome::Done, {"甲", "乙", "丙改", "丁"}},
        WriteCase{"ModifyOfARemovedOne", false, 3, true, Outcome::Removed, {"甲", "乙", "丁"}},
        WriteCase{"Remove", true, 0, false, Outcome::Done, {"甲", "乙", "丁"}},
        WriteCase{"RemoveAfterAnEarlierOneWent", true, 1, false, Outcome::Done, {"乙", "丁"}},
        WriteCase{"RemoveOfAChangedOne", true, 2, false, Outcome::Changed, {"甲", "乙", "丙", "丁"}},
        WriteCase{"RemoveOfAChangedOneConfirmed", true, 2, true, Outcome::Done, {"甲", "乙", "丁"}},
        WriteCase{"RemoveOfARemovedOne", true, 3, true, Outcome::Removed, {"甲", "乙", "丁"}}),
    [](const ::testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.name); });

TEST_F(CustomerModelTest, AddAnnouncesTheNewCustomerAndKeepsTheCursor) {
    store::Table t = program.table(store::kCustomerFile);
    t.goTo(2);
    QSignalSpy added(&model, &CustomerModel::customerAdded);
    const CustomerRecord r = model.add(customer(QStringLiteral("戊")));
    ASSERT_EQ(added.count(), 1);
    EXPECT_EQ(added[0][0].toLongLong(), r.key);
    EXPECT_EQ(model.recordOf(r.key), 5);
    EXPECT_EQ(t.position(), 2);
    EXPECT_EQ(model.read(r.key)->values, customer(QStringLiteral("戊")));
}

TEST_F(CustomerModelTest, ChangesAreRefusedWhileLongWorkRuns) {
    const CustomerRecord shown = *model.atRecord(2);
    QSignalSpy added(&model, &CustomerModel::customerAdded);
    {
        const app::LongWork work(program, QStringLiteral("导入客户"));
        EXPECT_THROW(model.add(customer(QStringLiteral("戊"))), app::WorkRunning);
        EXPECT_THROW(model.modify(shown, customer(QStringLiteral("乙改"))), app::WorkRunning);
        EXPECT_THROW(model.remove(shown), app::WorkRunning);
        EXPECT_THROW(program.closeAllTables(), app::WorkRunning);
        EXPECT_THROW(app::LongWork(program, QStringLiteral("数据备份")), app::WorkRunning);
        EXPECT_EQ(program.runningWork(), QStringLiteral("导入客户"));
        // Reading goes on.
        EXPECT_EQ(model.read(shown.key)->name(), QStringLiteral("乙"));
    }
    EXPECT_TRUE(program.runningWork().isEmpty());
    EXPECT_EQ(names(), (QStringList{"甲", "乙", "丙", "丁"}));
    EXPECT_EQ(added.count(), 0);
    model.add(customer(QStringLiteral("戊")));
    EXPECT_EQ(names().size(), 5);
}

}  // namespace
