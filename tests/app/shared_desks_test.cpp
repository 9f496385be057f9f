// Two desks on one shared database, each a program with its main window over
// a data folder of its own whose settings name the database: what one desk
// changes shows on the other without a restart, a change made meanwhile is
// never overwritten, and a server that goes away costs one message and
// nothing half-written.

#include "app/login/password_hash.h"
#include "app/main_window.h"
#include "customers/customer_model.h"
#include "customers/person_page.h"
#include "customers/person_record.h"
#include "platform/core/ini_file.h"
#include "platform/ui/message_box.h"
#include "program/company_info.h"
#include "program/guarded.h"
#include "program/program.h"
#include "regions/region_levels.h"
#include "regions/region_model.h"
#include "store/tables.h"
#include "tests/support/pg_cluster.h"
#include "tests/support/run_dir.h"

#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QTest>
#include <QTreeWidget>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace {

namespace cf = store::customer;

// One desk: its own run folder, the shared database named in its settings.
struct Desk {
    explicit Desk(const QString& conninfo) {
        QFile::copy(QStringLiteral(DORVANE_SOURCE_DIR "/data/superuser.ini"), run.data("superuser.ini"));
        platform::IniFile ini(run.data(QLatin1String(store::kSettingsFile)));
        ini.write(QStringLiteral("database"), QStringLiteral("connection"), conninfo);
        for (const char* key : {"gsmc", "gsdz", "gsdh1", "lxr"}) ini.write("jbxx", key, "x");
        program = std::make_unique<app::Program>(run.runDir(), run.registryFile());
        program->currentOperator = QStringLiteral("alice");
        program->setOperatorLevel(app::OperatorLevel::Advanced);
    }
    std::unique_ptr<app::MainWindow> open() {
        auto w = std::make_unique<app::MainWindow>(*program);
        w->show();
        return w;
    }
    customers::CustomerModel& customers() { return customers::CustomerModel::of(*program); }

    testsupport::TempRunDir run;
    std::unique_ptr<app::Program> program;
};

store::Values customer(const QString& name, const QString& region, const QString& phone = {}) {
    store::Values v = customers::emptyCustomerValues();
    v[cf::Name - 1] = name;
    v[cf::Region - 1] = region;
    v[cf::Phone1 - 1] = phone;
    return v;
}

// Runs the event loop until pred holds; false after five seconds.
bool arrives(const std::function<bool()>& pred) { return QTest::qWaitFor(pred, 5000); }

QTreeWidgetItem* item(QTreeWidget* tree, const QString& text) {
    const auto found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

QStringList children(QTreeWidgetItem* parent) {
    QStringList out;
    for (int i = 0; parent && i < parent->childCount(); ++i) out << parent->child(i)->text(0);
    return out;
}

class SharedDesksTest : public ::testing::Test {
protected:
    void SetUp() override {
        DORVANE_REQUIRE_PG();
        login::setHashCost(login::HashCost::Minimum);
        db_ = std::make_unique<testsupport::TestDatabase>();
        a_ = std::make_unique<Desk>(db_->conninfo());
        b_ = std::make_unique<Desk>(db_->conninfo());
        regions::RegionModel& regions = regions::RegionModel::of(*a_->program);
        regions.add({QStringLiteral("华北"), QStringLiteral("HB"), regions::RegionLevelName(1), QString()});
        regions.add({QStringLiteral("北京"), QStringLiteral("BJ"), regions::RegionLevelName(2),
                     QStringLiteral("华北")});
        a_->customers().add(customer(QStringLiteral("甲公司"), QStringLiteral("北京")));
    }
    void TearDown() override { login::setHashCost(login::HashCost::Interactive); }

    platform::ScriptedMessageBoxes boxes_;
    std::unique_ptr<testsupport::TestDatabase> db_;
    std::unique_ptr<Desk> a_, b_;
};

TEST_F(SharedDesksTest, WhatOneDeskChangesShowsOnTheOtherWithinASecond) {
    auto wa = a_->open();
    auto wb = b_->open();
    QTreeWidget* tree = wb->regionTree();
    ASSERT_NE(item(tree, QStringLiteral("华北")), nullptr);
    item(tree, QStringLiteral("华北"))->setExpanded(true);
    item(tree, QStringLiteral("北京"))->setExpanded(true);
    ASSERT_EQ(children(item(tree, QStringLiteral("北京"))), QStringList{QStringLiteral("甲公司")});

    // A new customer on desk a.
    QElapsedTimer seen;
    seen.start();
    const customers::CustomerRecord added =
        a_->customers().add(customer(QStringLiteral("乙公司"), QStringLiteral("北京")));
    ASSERT_TRUE(arrives([&] {
        return children(item(tree, QStringLiteral("北京"))) ==
               QStringList{QStringLiteral("甲公司"), QStringLiteral("乙公司")};
    }));
    EXPECT_LT(seen.elapsed(), 1500);
    EXPECT_EQ(b_->customers().read(added.key)->name(), QStringLiteral("乙公司"));

    // Renamed on desk a: the tree of desk b follows, still open where it was.
    ASSERT_EQ(a_->customers().modify(added, customer(QStringLiteral("乙公司（新）"), QStringLiteral("北京"))),
              customers::CustomerModel::Outcome::Done);
    ASSERT_TRUE(arrives([&] {
        return children(item(tree, QStringLiteral("北京"))) ==
               QStringList{QStringLiteral("甲公司"), QStringLiteral("乙公司（新）")};
    })) << children(item(tree, QStringLiteral("北京"))).join(' ').toStdString();
    EXPECT_TRUE(item(tree, QStringLiteral("北京"))->isExpanded());

    // Removed on desk a.
    ASSERT_EQ(a_->customers().remove(*a_->customers().read(added.key)),
              customers::CustomerModel::Outcome::Done);
    ASSERT_TRUE(arrives([&] {
        return children(item(tree, QStringLiteral("北京"))) == QStringList{QStringLiteral("甲公司")};
    })) << children(item(tree, QStringLiteral("北京"))).join(' ').toStdString();

    // A new region and a new person in charge.
    regions::RegionModel::of(*a_->program)
        .add({QStringLiteral("华东"), QStringLiteral("HD"), regions::RegionLevelName(1), QString()});
    ASSERT_TRUE(arrives([&] { return item(tree, QStringLiteral("华东")) != nullptr; }));
    auto* persons = wb->findChild<customers::PersonPage*>();
    ASSERT_NE(persons, nullptr);
    wb->pageTabs()->setCurrentIndex(3);
    customers::PersonValues p;
    p.name = QStringLiteral("王经理");
    customers::PersonModel::of(*a_->program).add(p);
    ASSERT_TRUE(arrives([&] {
        return !persons->nameList()->findItems(QStringLiteral("王经理"), Qt::MatchExactly).isEmpty();
    }));
    EXPECT_TRUE(boxes_.boxes().empty());
}

TEST_F(SharedDesksTest, AChangeMadeMeanwhileOnAnotherDeskIsNeverOverwritten) {
    customers::CustomerModel& onA = a_->customers();
    customers::CustomerModel& onB = b_->customers();
    const customers::CustomerRecord shownOnB = *onB.findByName(QStringLiteral("甲公司"));
    const customers::CustomerRecord shownOnA = *onA.read(shownOnB.key);
    ASSERT_EQ(onA.modify(shownOnA,
                         customer(QStringLiteral("甲公司"), QStringLiteral("北京"), QStringLiteral("010-1"))),
              customers::CustomerModel::Outcome::Done);
    // Desk b still shows the customer as it was: its 修改 and 删除 write nothing.
    EXPECT_EQ(onB.modify(shownOnB,
                         customer(QStringLiteral("甲公司"), QStringLiteral("北京"), QStringLiteral("010-2"))),
              customers::CustomerModel::Outcome::Changed);
    EXPECT_EQ(onB.remove(shownOnB), customers::CustomerModel::Outcome::Changed);
    EXPECT_EQ(onA.read(shownOnB.key)->text(cf::Phone1), QStringLiteral("010-1"));
    // Removed on a: b's write finds it gone.
    ASSERT_EQ(onA.remove(*onA.read(shownOnB.key)), customers::CustomerModel::Outcome::Done);
    EXPECT_EQ(onB.modify(shownOnB, customer(QStringLiteral("甲公司"), QStringLiteral("北京")), true),
              customers::CustomerModel::Outcome::Removed);
    EXPECT_EQ(onA.count(), 0);
}

TEST_F(SharedDesksTest, TwoDesksSavingAtOnceBothKeepEveryCustomer) {
    for (int i = 0; i < 40; ++i) {
        a_->customers().add(customer(QStringLiteral("甲%1").arg(i), QStringLiteral("北京")));
        b_->customers().add(customer(QStringLiteral("乙%1").arg(i), QStringLiteral("北京")));
    }
    EXPECT_TRUE(arrives([&] { return b_->customers().count() == 81; })) << b_->customers().count();
    EXPECT_TRUE(arrives([&] { return a_->customers().count() == 81; })) << a_->customers().count();
}

TEST_F(SharedDesksTest, TheCompanyInformationIsTheSameOnEveryDesk) {
    app::CompanyInfo info;
    info[app::CompanyInfo::Name] = QStringLiteral("东方贸易公司");
    info[app::CompanyInfo::Address] = QStringLiteral("南京市北京西路1号");
    info[app::CompanyInfo::Phone1] = QStringLiteral("025-86660000");
    info[app::CompanyInfo::Contact] = QStringLiteral("张华");
    ASSERT_TRUE(app::writeCompanyInfo(a_->program->settingsFile(), info));
    EXPECT_EQ(app::readCompanyInfo(b_->program->settingsFile()), info);
    // Desk b's own file still holds what it had: the database's values count.
    EXPECT_EQ(
        platform::IniFile(b_->program->settingsFile()).read(QStringLiteral("jbxx"), QStringLiteral("gsmc")),
        QStringLiteral("x"));
    ASSERT_TRUE(app::removeCompanyInfo(b_->program->settingsFile()));
    EXPECT_EQ(app::readCompanyInfo(a_->program->settingsFile())[app::CompanyInfo::Name],
              QStringLiteral("东方贸易公司"));  // a's own copy, now that the database has none
    EXPECT_EQ(app::readCompanyInfo(b_->program->settingsFile())[app::CompanyInfo::Name], QString());
}

TEST_F(SharedDesksTest, ADatabaseTheProgramMayNotUseIsToldInItsOwnWords) {
    testsupport::runSql(db_->name(),
                        QStringLiteral("UPDATE dv_database SET value = '99' WHERE key = 'schema_version'"));
    Desk late(db_->conninfo());
    try {
        late.program->table(store::kCustomerFile);
        FAIL() << "a newer database was opened";
    } catch (const app::TableUnavailable& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("新版本的程序"))) << e.message().toStdString();
        EXPECT_FALSE(e.message().contains(QStringLiteral("已损坏"))) << e.message().toStdString();
    }
    EXPECT_TRUE(late.program->tableUnavailable(store::kCustomerFile));

    Desk careless(db_->conninfo() + QStringLiteral(" password=geheim"));
    try {
        careless.program->table(store::kRegionFile);
        FAIL() << "a connection with a password was used";
    } catch (const app::TableUnavailable& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("~/.pgpass"))) << e.message().toStdString();
        EXPECT_FALSE(e.message().contains(QStringLiteral("geheim")));
    }
}

TEST(SharedServerGone, OneMessageNothingHalfWrittenAndBackWithoutARestart) {
    login::setHashCost(login::HashCost::Minimum);
    const auto cluster = testsupport::PgCluster::startOwn();
    if (!cluster->available()) GTEST_SKIP() << cluster->whyUnavailable().toStdString();
    platform::ScriptedMessageBoxes boxes;
    Desk desk(cluster->conninfo(QStringLiteral("postgres")));
    customers::CustomerModel& model = desk.customers();
    model.add(customer(QStringLiteral("甲公司"), QStringLiteral("北京")));

    cluster->pause();
    const bool saved = app::runGuarded(*desk.program, nullptr, [&] {
        model.add(customer(QStringLiteral("乙公司"), QStringLiteral("北京")));
    });
    EXPECT_FALSE(saved);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, app::databaseUnreachableText());
    // The event loop goes on polling the lost connection quietly.
    QTest::qWait(400);
    EXPECT_EQ(boxes.boxes().size(), 1u);

    cluster->resume();
    QTest::qWait(1100);  // a lost connection is tried again at most once a second
    EXPECT_TRUE(app::runGuarded(*desk.program, nullptr, [&] {
        model.add(customer(QStringLiteral("乙公司"), QStringLiteral("北京")));
    }));
    EXPECT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(model.count(), 2);
    EXPECT_EQ(model.findByName(QStringLiteral("乙公司")).has_value(), true);
    login::setHashCost(login::HashCost::Interactive);
}

}  // namespace
