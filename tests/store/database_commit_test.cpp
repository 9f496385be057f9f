// A transaction on the shared database whose COMMIT is lost on its way (the
// connection breaks before the answer comes): the desk is told that the
// outcome is not known, and takes in none of the keys it wrote until it has
// reconnected and read the tables as they are.

#include "store/database.h"
#include "store/record_store.h"
#include "store/tables.h"
#include "tests/store/commit_proxy.h"
#include "tests/store/desk.h"
#include "tests/support/pg_cluster.h"

#include <memory>

#include <gtest/gtest.h>

namespace {

using testsupport::CommitProxy;
using testsupport::Desk;
namespace cf = store::customer;

struct LossCase {
    const char* name;
    CommitProxy::Loss loss;
    bool made;  // whether the server committed
};

const LossCase kLosses[] = {
    {"TheAnswerIsLost", CommitProxy::Loss::Answer, true},
    {"TheCommitIsLost", CommitProxy::Loss::Commit, false},
};

class LostCommitTest : public ::testing::TestWithParam<LossCase> {};

TEST_P(LostCommitTest, KeysWrittenInATransactionAreTakenInOnlyOnceItIsCommitted) {
    DORVANE_REQUIRE_PG();
    testsupport::TestDatabase db;
    {
        Desk direct(db.conninfo());
        direct.open(store::kCustomerFile).append(testsupport::customerNamed(QStringLiteral("老客户")));
        direct.open(store::kRegionFile)
            .append({QStringLiteral("华北"), QStringLiteral("HB"), QStringLiteral("一级子项"), QString()});
    }
    CommitProxy proxy(testsupport::PgCluster::instance().host(), GetParam().loss, "INSERT INTO khb");
    Desk desk(proxy.conninfo(db.name()));
    store::Table customers = desk.open(store::kCustomerFile);
    store::Table regions = desk.open(store::kRegionFile);
    // Regions and customers in one transaction, as an import writes them.
    const std::vector<store::FileBatch> batches = {
        {regions,
         {},
         {{QStringLiteral("华中"), QStringLiteral("HZ"), QStringLiteral("一级子项"), QString()}}},
        {customers,
         {},
         {testsupport::customerNamed(QStringLiteral("新甲")),
          testsupport::customerNamed(QStringLiteral("新乙"))}}};
    EXPECT_THROW(store::RecordStore::applyBatches(batches), store::CommitUnknown);
    ASSERT_TRUE(proxy.lost());
    // Nothing of the transaction is shown while its outcome is not known.
    EXPECT_EQ(regions.count(), 1);
    EXPECT_EQ(customers.count(), 1);
    EXPECT_EQ(customers.keyOf(2), 0);

    // Once reconnected, the desk reads the tables as the server holds them.
    const int customersMade = GetParam().made ? 3 : 1;
    const int regionsMade = GetParam().made ? 2 : 1;
    EXPECT_EQ(testsupport::querySql(db.name(), QStringLiteral("SELECT count(*) FROM khb")).toInt(),
              customersMade);
    std::vector<store::OutsideChange> seen;
    ASSERT_TRUE(desk.waitFor([&] { return !seen.empty(); }, &seen));
    EXPECT_EQ(seen[0].kind, store::OutsideChange::Kind::Reloaded);
    EXPECT_EQ(customers.count(), customersMade);
    EXPECT_EQ(regions.count(), regionsMade);
    if (GetParam().made) {
        EXPECT_EQ(customers.readColumn(cf::Name).last(), QStringLiteral("新乙"));
    }
}

INSTANTIATE_TEST_SUITE_P(Losses, LostCommitTest, ::testing::ValuesIn(kLosses),
                         [](const ::testing::TestParamInfo<LossCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
