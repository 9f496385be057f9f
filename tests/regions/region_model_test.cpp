// What the tree lists, read from the tables: level names, children of an
// item, region lists and locating records. No widgets.
#include "regions/region_levels.h"
#include "regions/region_model.h"
#include "tests/regions/region_data.h"

#include <gtest/gtest.h>

namespace {

TEST(RegionLevels, NamesAreExact) {
    const QStringList names{"一级子项", "二级子项", "三级子项", "四级子项", "五级子项"};
    for (int level = 1; level <= 5; ++level) {
        EXPECT_EQ(regions::RegionLevelName(level), names[level - 1]);
        EXPECT_EQ(regions::levelOfName(names[level - 1]), level);
    }
    EXPECT_EQ(regions::RegionLevelName(0), QString());
    EXPECT_EQ(regions::RegionLevelName(6), QString());
    EXPECT_EQ(regions::levelOfName(QStringLiteral(" 一级子项")), 0);
    EXPECT_EQ(regions::levelOfName(QString()), 0);
}

struct ModelTest : ::testing::Test, testsupport::RegionData {};

TEST_F(ModelTest, ChildrenAreSubRegionsElseCustomersByTrimmedName) {
    addRegion(QStringLiteral("华北"), 1);
    addRegion(QStringLiteral("北京"), 2, QStringLiteral("　华北 "));
    addRegion(QStringLiteral("天津"), 2, QStringLiteral("华北"));
    addCustomer(QStringLiteral("甲"), QStringLiteral(" 北京"));
    addCustomer(QStringLiteral("乙"), QStringLiteral("北京\t"));  // a tab is not a blank
    addCustomer(QStringLiteral("丙"), QStringLiteral("华北"));

    const auto top = regions::childrenOf(program, QStringLiteral("华北"), 1);
    EXPECT_TRUE(top.regions);
    EXPECT_EQ(top.names, (QStringList{QStringLiteral("北京"), QStringLiteral("天津")}));
    const auto city = regions::childrenOf(program, QStringLiteral("北京"), 2);
    EXPECT_FALSE(city.regions);
    EXPECT_EQ(city.names, QStringList{QStringLiteral("甲")});
    EXPECT_TRUE(regions::childrenOf(program, QStringLiteral("北京"), 6).names.isEmpty());
    EXPECT_EQ(regions::firstLevelRegions(program), QStringList{QStringLiteral("华北")});
    EXPECT_EQ(regions::regionNames(program, 0).size(), 3);
    EXPECT_EQ(regions::regionNames(program, 2), (QStringList{QStringLiteral("北京"), QStringLiteral("天津")}));
}

TEST_F(ModelTest, LocatingFindsTheFirstMatch) {
    addRegion(QStringLiteral("华北"), 1);
    addRegion(QStringLiteral("华东"), 1);
    addCustomer(QStringLiteral("甲"), QStringLiteral("华北"));
    addCustomer(QStringLiteral("乙"), QStringLiteral("华北"));
    addCustomer(QStringLiteral("乙"), QStringLiteral("华东"));
    EXPECT_EQ(regions::locateRegion(program, QStringLiteral("华东")), 2);
    EXPECT_EQ(regions().position(), 2);
    EXPECT_EQ(regions::locateRegion(program, QStringLiteral("华南")), 0);
    EXPECT_TRUE(regions().atEnd());
    // A customer is found by key; the customer table's cursor stays.
    customers().goTo(3);
    EXPECT_EQ(regions::locateCustomer(program, QStringLiteral("乙")), customers().keyOf(2));
    EXPECT_EQ(regions::locateCustomer(program, QStringLiteral("丁")), 0);
    EXPECT_EQ(customers().position(), 3);
}

TEST_F(ModelTest, AnUnreadableTableThrowsInsteadOfListingNothing) {
    addRegion(QStringLiteral("华北"), 1);
    program.closeAllTables();
    QFile file(program.dataFile(QLatin1String(store::kRegionFile)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("this is not a record file");
    file.close();
    EXPECT_THROW(regions::firstLevelRegions(program), app::TableUnavailable);
    EXPECT_THROW(regions::locateRegion(program, QStringLiteral("华北")), app::TableUnavailable);
    // The customer table is not affected.
    addCustomer(QStringLiteral("甲"), QStringLiteral("华北"));
    EXPECT_EQ(regions::customersOf(program, QStringLiteral("华北")), QStringList{QStringLiteral("甲")});
}

}  // namespace
