// A table of the shared database whose columns another role changed (a type,
// a column dropped or added, a view in its place) is refused when it is
// opened, by `check`, a copy and a backup, in the operator's words; and a
// desk that opened it before the change refuses the values it reads instead
// of taking a value of another width for 0.

#include "store/database.h"
#include "store/database_copy.h"
#include "store/record_store.h"
#include "store/tables.h"
#include "tests/store/desk.h"
#include "tests/support/pg_cluster.h"

#include <QTemporaryDir>

#include <memory>

#include <gtest/gtest.h>

namespace {

using testsupport::Desk;

struct ShapeCase {
    const char* name;
    const char* sql;
    const char* told;  // what the operator's message names
};

const ShapeCase kShapes[] = {
    {"KeyMadeInteger", "ALTER TABLE khb ALTER COLUMN rid TYPE integer",
     "列 rid 的类型是 integer，应是 bigint"},
    {"VersionMadeInteger", "ALTER TABLE khb ALTER COLUMN version TYPE integer",
     "列 version 的类型是 integer"},
    {"NameMadeVarchar", "ALTER TABLE khb ALTER COLUMN f1 TYPE varchar(80)",
     "列 f1 的类型是 character varying(80)"},
    {"MarkMadeInteger",
     "ALTER TABLE khb ALTER COLUMN deleted DROP DEFAULT, ALTER COLUMN deleted TYPE integer USING "
     "deleted::int",
     "列 deleted 的类型是 integer"},
    {"PhotoDropped", "ALTER TABLE khb DROP COLUMN f16", "缺少列 f16"},
    {"AColumnMore", "ALTER TABLE khb ADD COLUMN extra text", "多了一列 extra"},
    {"AViewInItsPlace", "ALTER TABLE khb RENAME TO khb_old; CREATE VIEW khb AS SELECT * FROM khb_old",
     "它不是一张表"},
};

class TableShapeTest : public ::testing::TestWithParam<ShapeCase> {
protected:
    void SetUp() override {
        DORVANE_REQUIRE_PG();
        db_ = std::make_unique<testsupport::TestDatabase>();
        Desk maker(db_->conninfo());
        maker.open(store::kCustomerFile)
            .appendAll({testsupport::customerNamed(QStringLiteral("甲")),
                        testsupport::customerNamed(QStringLiteral("乙"))});
    }
    void expectTold(const store::DatabaseRefused& e) {
        EXPECT_TRUE(e.userText().contains(QStringLiteral("表 khb"))) << e.userText().toStdString();
        EXPECT_TRUE(e.userText().contains(QString::fromUtf8(GetParam().told))) << e.userText().toStdString();
    }
    std::unique_ptr<testsupport::TestDatabase> db_;
};

TEST_P(TableShapeTest, IsRefusedWhereverItIsOpened) {
    testsupport::runSql(db_->name(), QString::fromUtf8(GetParam().sql));
    Desk desk(db_->conninfo());
    try {
        desk.open(store::kCustomerFile);
        FAIL() << "opened";
    } catch (const store::DatabaseRefused& e) {
        expectTold(e);
    }
    try {
        store::checkDatabase(db_->conninfo());
        FAIL() << "checked as sound";
    } catch (const store::DatabaseRefused& e) {
        expectTold(e);
    }
    // A backup or a copy writes no empty records: it stops.
    QTemporaryDir folder;
    EXPECT_THROW(store::writeDatabaseSnapshot(db_->conninfo(), folder.path()), store::DatabaseRefused);
    EXPECT_THROW(store::copySharedTables(db_->conninfo(), folder.path()), store::DatabaseRefused);
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QLatin1String(store::kCustomerFile))));
    // The other tables are still used.
    EXPECT_EQ(desk.open(store::kRegionFile).count(), 0);
}

INSTANTIATE_TEST_SUITE_P(Changes, TableShapeTest, ::testing::ValuesIn(kShapes),
                         [](const ::testing::TestParamInfo<ShapeCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(TableShape, ADeskThatOpenedTheTableBeforeRefusesValuesOfAnotherWidth) {
    DORVANE_REQUIRE_PG();
    testsupport::TestDatabase db;
    Desk desk(db.conninfo());
    store::Table t = desk.open(store::kCustomerFile);
    t.appendAll(
        {testsupport::customerNamed(QStringLiteral("甲")), testsupport::customerNamed(QStringLiteral("乙"))});
    store::Table regions = desk.open(store::kRegionFile);
    testsupport::runSql(db.name(), QStringLiteral("ALTER TABLE khb ALTER COLUMN rid TYPE integer"));
    testsupport::runSql(db.name(),
                        QStringLiteral("ALTER TABLE qyb ALTER COLUMN deleted DROP DEFAULT, ALTER COLUMN "
                                       "deleted TYPE integer USING deleted::int"));
    testsupport::runSql(db.name(), QStringLiteral("INSERT INTO qyb (deleted, f1) VALUES (0, '华北')"));
    // Read for the first time since: every key comes in four bytes.
    EXPECT_THROW(t.readKey(t.keyOf(1)), store::StoreError);
    EXPECT_THROW(t.readColumn(store::customer::Name), store::StoreError);
    // And a mark in four bytes is no mark of false.
    std::vector<store::OutsideChange> seen;
    EXPECT_THROW(desk.waitFor([&] { return regions.count() > 0; }, &seen), store::StoreError);
    EXPECT_EQ(regions.count(), 0);
}

}  // namespace
