// What the tree lists, read from the tables: level names, children of an
// item, region lists and locating records. No widgets.
#include "regions/region_model.h"

#include "program/program.h"
#include "regions/region_levels.h"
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
    EXPECT_EQ(regions::regionNames(program, 2),
              (QStringList{QStringLiteral("北京"), QStringLiteral("天津")}));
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

// The region model's changes act by key, while the record carries the name
// shown, and each is announced.
TEST_F(ModelTest, ChangesActByKeyAndAreAnnounced) {
    using Outcome = regions::RegionModel::Outcome;
    addRegion(QStringLiteral("华北"), 1);
    addRegion(QStringLiteral("北京"), 2, QStringLiteral("华北"));
    regions::RegionModel& model = regions::RegionModel::of(program);
    EXPECT_EQ(&regions::RegionModel::of(program), &model);  // one per program
    QStringList heard;
    QObject receiver;
    QObject::connect(&model, &regions::RegionModel::regionAdded, &receiver,
                     [&](store::RecordKey, const regions::RegionRecord& r) { heard << "+" + r.name; });
    QObject::connect(&model, &regions::RegionModel::regionChanged, &receiver,
                     [&](store::RecordKey, const regions::RegionRecord& a, const regions::RegionRecord& b) {
                         heard << a.name + ">" + b.name;
                     });
    QObject::connect(&model, &regions::RegionModel::regionRemoved, &receiver,
                     [&](store::RecordKey, const regions::RegionRecord& r) { heard << "-" + r.name; });

    const store::RecordKey beijing = model.locate(QStringLiteral("北京"));
    ASSERT_NE(beijing, 0);
    EXPECT_EQ(model.locate(QStringLiteral("北京市")), 0);
    const store::RecordKey tianjin = model.add(
        {QStringLiteral("天津"), QStringLiteral("tj"), QStringLiteral("二级子项"), QStringLiteral("华北")});
    EXPECT_EQ(model.locate(QStringLiteral("天津")), tianjin);

    // 华北 goes: 北京 moves up a place and keeps its key.
    EXPECT_EQ(model.remove(model.locate(QStringLiteral("华北")), QStringLiteral("华北")), Outcome::Done);
    EXPECT_EQ(model.locate(QStringLiteral("北京")), beijing);
    // A name that is no longer the record's writes nothing.
    const regions::RegionRecord renamed{QStringLiteral("北京市"), QStringLiteral("bjs"),
                                        QStringLiteral("二级子项"), QStringLiteral("华北")};
    EXPECT_EQ(model.modify(beijing, QStringLiteral("北平"), renamed), Outcome::Gone);
    EXPECT_EQ(model.modify(beijing, QStringLiteral("北京"), renamed), Outcome::Done);
    EXPECT_EQ(model.remove(beijing, QStringLiteral("北京")), Outcome::Gone);
    EXPECT_EQ(model.read(beijing)->name, QStringLiteral("北京市"));
    EXPECT_EQ(model.remove(beijing, QStringLiteral("北京市")), Outcome::Done);
    EXPECT_EQ(model.remove(beijing, QStringLiteral("北京市")), Outcome::Gone);
    EXPECT_FALSE(model.read(beijing).has_value());

    ASSERT_EQ(regions().count(), 1);
    EXPECT_EQ(regions().readKey(tianjin)->at(0).toString(), QStringLiteral("天津"));
    EXPECT_EQ(heard, (QStringList{"+天津", "-华北", "北京>北京市", "-北京市"}));

    // While long work runs, nothing changes.
    {
        const app::LongWork work(program, QStringLiteral("导入客户"));
        EXPECT_THROW(model.add({QStringLiteral("西北"), {}, QStringLiteral("一级子项"), {}}),
                     app::WorkRunning);
        EXPECT_THROW(model.remove(tianjin, QStringLiteral("天津")), app::WorkRunning);
    }
    EXPECT_EQ(regions().count(), 1);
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
