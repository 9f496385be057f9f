// The region tree over a real tree view: first level, opening items, picking
// items and the operations by index.
#include "regions/region_tree.h"

#include "regions/region_model.h"
#include "tests/regions/region_data.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

using regions::RegionTree;

namespace {

struct TreeTest : ::testing::Test, testsupport::RegionData {
    QTreeWidget view;
    RegionTree tree{program, &view};
    int pages = 0, shown = 0;
    store::RecordKey picked = 0;  // the customer the last pick carried

    TreeTest() {
        QObject::connect(&tree, &RegionTree::itemPicked, [this] { ++pages; });
        QObject::connect(&tree, &RegionTree::customerPicked, [this](store::RecordKey key) {
            ++shown;
            picked = key;
        });
    }

    QTreeWidgetItem* item(const QString& text) {
        auto found = view.findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }
    QStringList childTexts(QTreeWidgetItem* parent) {
        QStringList out;
        for (int i = 0; i < parent->childCount(); ++i) out << parent->child(i)->text(0);
        return out;
    }
    QStringList rootTexts() {
        QStringList out;
        for (int i = 0; i < view.topLevelItemCount(); ++i) out << view.topLevelItem(i)->text(0);
        return out;
    }
    // Opens the item as the operator does: make it current, press Right.
    void open(QTreeWidgetItem* it) {
        view.setCurrentItem(it);
        QTest::keyClick(&view, Qt::Key_Right);
    }
};

TEST_F(TreeTest, EmptyRegionTableGivesEmptyTree) {
    tree.buildFirstLevel();
    EXPECT_EQ(tree.count(), 0);
    EXPECT_EQ(tree.current(), -1);
}

TEST_F(TreeTest, FirstLevelHoldsOnlyExactLevelOneRegionsInRecordOrder) {
    addRegion(QStringLiteral("华北"), 1);
    addRegion(QStringLiteral("北京"), 2, QStringLiteral("华北"));
    addRegion(QStringLiteral("华东"), 1);
    regions().append({QStringLiteral("西北"), QString(), QStringLiteral("一级子项 "), QString()});
    tree.buildFirstLevel();
    EXPECT_EQ(rootTexts(), (QStringList{QStringLiteral("华北"), QStringLiteral("华东")}));
    EXPECT_EQ(view.topLevelItem(0)->childCount(), 0);
    // Every region shows as openable before it was opened.
    EXPECT_EQ(view.topLevelItem(0)->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
}

TEST_F(TreeTest, OpeningTwiceAddsChildrenOnce) {
    addRegion(QStringLiteral("华北"), 1);
    addRegion(QStringLiteral("北京"), 2, QStringLiteral("华北"));
    addRegion(QStringLiteral("天津"), 2, QStringLiteral("华北"));
    tree.buildFirstLevel();
    QTreeWidgetItem* north = item(QStringLiteral("华北"));
    open(north);
    ASSERT_TRUE(north->isExpanded());
    EXPECT_EQ(childTexts(north), (QStringList{QStringLiteral("北京"), QStringLiteral("天津")}));
    QTest::keyClick(&view, Qt::Key_Left);
    ASSERT_FALSE(north->isExpanded());
    open(north);
    EXPECT_EQ(childTexts(north), (QStringList{QStringLiteral("北京"), QStringLiteral("天津")}));
    EXPECT_EQ(north->child(0)->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
}

TEST_F(TreeTest, RegionWithoutSubRegionsListsItsCustomersOnce) {
    addRegion(QStringLiteral("华北"), 1);
    addCustomer(QStringLiteral("甲公司"), QStringLiteral("华北"));
    addCustomer(QStringLiteral("乙公司"), QStringLiteral("华东"));
    addCustomer(QStringLiteral("丙公司"), QStringLiteral(" 华北 "));
    tree.buildFirstLevel();
    QTreeWidgetItem* north = item(QStringLiteral("华北"));
    open(north);
    EXPECT_EQ(childTexts(north), (QStringList{QStringLiteral("甲公司"), QStringLiteral("丙公司")}));
    // Customers are leaves: opening one adds nothing.
    QTreeWidgetItem* customer = north->child(0);
    EXPECT_EQ(customer->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicatorWhenChildless);
    tree.ExpandRegionItem(customer);
    EXPECT_EQ(customer->childCount(), 0);
}

TEST_F(TreeTest, LevelFiveListsCustomersAndLevelFourWithChildrenListsOnlyThem) {
    const QStringList chain{QStringLiteral("一区"), QStringLiteral("二区"), QStringLiteral("三区"),
                            QStringLiteral("四区"), QStringLiteral("五区")};
    for (int level = 1; level <= 5; ++level)
        addRegion(chain[level - 1], level, level > 1 ? chain[level - 2] : QString());
    addCustomer(QStringLiteral("四区客户"), QStringLiteral("四区"));
    addCustomer(QStringLiteral("五区客户甲"), QStringLiteral("五区"));
    addCustomer(QStringLiteral("五区客户乙"), QStringLiteral("五区"));
    tree.buildFirstLevel();
    for (const QString& name : chain) open(item(name));
    EXPECT_EQ(childTexts(item(QStringLiteral("四区"))), QStringList{QStringLiteral("五区")});
    EXPECT_EQ(childTexts(item(QStringLiteral("五区"))),
              (QStringList{QStringLiteral("五区客户甲"), QStringLiteral("五区客户乙")}));
    EXPECT_EQ(tree.level(tree.indexOf(item(QStringLiteral("五区客户乙")))), 6);
}

TEST_F(TreeTest, StoredParentWithBlanksStillMatches) {
    addRegion(QStringLiteral("华北"), 1);
    addRegion(QStringLiteral("北京"), 2, QStringLiteral("  华北 "));
    tree.buildFirstLevel();
    open(item(QStringLiteral("华北")));
    EXPECT_EQ(childTexts(item(QStringLiteral("华北"))), QStringList{QStringLiteral("北京")});
}

TEST_F(TreeTest, RegionWhoseOwnNameHasBlanksListsNothing) {
    addRegion(QStringLiteral(" 华北"), 1);
    addRegion(QStringLiteral("北京"), 2, QStringLiteral(" 华北"));
    addCustomer(QStringLiteral("甲公司"), QStringLiteral(" 华北"));
    tree.buildFirstLevel();
    QTreeWidgetItem* north = item(QStringLiteral(" 华北"));
    ASSERT_NE(north, nullptr);
    open(north);
    EXPECT_EQ(north->childCount(), 0);
    // Opened once and empty: no longer shown as openable.
    EXPECT_EQ(north->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

TEST_F(TreeTest, SameRegionAtTwoPlacesGetsNewCustomerUnderBoth) {
    addRegion(QStringLiteral("华北"), 1);
    addRegion(QStringLiteral("华东"), 1);
    addRegion(QStringLiteral("新区"), 2, QStringLiteral("华北"));
    addRegion(QStringLiteral("新区"), 2, QStringLiteral("华东"));
    tree.buildFirstLevel();
    open(item(QStringLiteral("华北")));
    open(item(QStringLiteral("华东")));
    const auto places = view.findItems(QStringLiteral("新区"), Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(places.size(), 2);
    open(places.last());
    // Saved as the form does: the record first, then the tree.
    for (const QString& name : {QStringLiteral("甲公司"), QStringLiteral("乙公司")}) {
        addCustomer(name, QStringLiteral("新区"));
        EXPECT_EQ(tree.attachCustomer(name, QStringLiteral("新区")), 2);
    }
    for (QTreeWidgetItem* place : places)
        EXPECT_EQ(childTexts(place), (QStringList{QStringLiteral("甲公司"), QStringLiteral("乙公司")}));
    // Opening them now adds nothing more.
    for (QTreeWidgetItem* place : places) open(place);
    EXPECT_EQ(childTexts(places.first()).size(), 2);
}

TEST_F(TreeTest, SavingUnderANeverOpenedRegionShowsItsEarlierCustomersToo) {
    addRegion(QStringLiteral("华北"), 1);
    addCustomer(QStringLiteral("老客户一"), QStringLiteral("华北"));
    addCustomer(QStringLiteral("老客户二"), QStringLiteral("华北"));
    tree.buildFirstLevel();
    QTreeWidgetItem* region = item(QStringLiteral("华北"));
    ASSERT_FALSE(RegionTree::isLoaded(region));
    addCustomer(QStringLiteral("新客户"), QStringLiteral("华北"));
    EXPECT_EQ(tree.attachCustomer(QStringLiteral("新客户"), QStringLiteral("华北")), 1);
    const QStringList all{QStringLiteral("老客户一"), QStringLiteral("老客户二"), QStringLiteral("新客户")};
    EXPECT_EQ(childTexts(region), all);
    open(region);
    EXPECT_EQ(childTexts(region), all);

    // The same for a sub-region saved under a never-opened parent.
    addRegion(QStringLiteral("华东"), 1);
    addRegion(QStringLiteral("上海"), 2, QStringLiteral("华东"));
    tree.addRoot(QStringLiteral("华东"));
    addRegion(QStringLiteral("江苏"), 2, QStringLiteral("华东"));
    EXPECT_EQ(tree.addRegionUnderParents(QStringLiteral("江苏"), {QStringLiteral("华东")}), 1);
    EXPECT_EQ(childTexts(item(QStringLiteral("华东"))),
              (QStringList{QStringLiteral("上海"), QStringLiteral("江苏")}));
}

TEST_F(TreeTest, DetachRemovesOneItemOfTheCustomerUnderEachRegionItemOnly) {
    addRegion(QStringLiteral("华北"), 1);
    addRegion(QStringLiteral("华东"), 1);
    addRegion(QStringLiteral("新区"), 2, QStringLiteral("华北"));
    addRegion(QStringLiteral("新区"), 2, QStringLiteral("华东"));
    addCustomer(QStringLiteral("甲公司"), QStringLiteral("新区"));
    addCustomer(QStringLiteral("甲公司"), QStringLiteral("新区"));  // same name twice
    addCustomer(QStringLiteral("乙公司"), QStringLiteral("新区"));
    tree.buildFirstLevel();
    for (const QString& root : {QStringLiteral("华北"), QStringLiteral("华东")}) open(item(root));
    const auto places = view.findItems(QStringLiteral("新区"), Qt::MatchExactly | Qt::MatchRecursive);
    for (QTreeWidgetItem* place : places) open(place);
    // Another item is current: it stays.
    view.setCurrentItem(places.first()->child(2));
    EXPECT_EQ(tree.detachCustomer(QStringLiteral("甲公司"), QStringLiteral("新区")), 2);
    for (QTreeWidgetItem* place : places)
        EXPECT_EQ(childTexts(place), (QStringList{QStringLiteral("甲公司"), QStringLiteral("乙公司")}));
    EXPECT_EQ(tree.detachCustomer(QStringLiteral("丙公司"), QStringLiteral("新区")), 0);
    EXPECT_EQ(tree.detachCustomer(QStringLiteral("乙公司"), QStringLiteral("华北")), 0);
    EXPECT_EQ(tree.count(), 4 + 4);
}

TEST_F(TreeTest, AfterAnItemIsRemovedOneClickPicksItsNeighbour) {
    addRegion(QStringLiteral("华北"), 1);
    for (const QString& name : {QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")})
        addCustomer(name, QStringLiteral("华北"));
    tree.buildFirstLevel();
    open(item(QStringLiteral("华北")));
    QTreeWidgetItem* second = item(QStringLiteral("乙"));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualItemRect(second).center());
    ASSERT_EQ(shown, 1);
    tree.detachCustomer(QStringLiteral("乙"), QStringLiteral("华北"));
    // The neighbour Qt would have made current is picked by one click.
    QTreeWidgetItem* next = item(QStringLiteral("丙"));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualItemRect(next).center());
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(picked, customers().keyOf(3));
    // A second click on the current item picks it again (one pick per click).
    picked = 0;
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualItemRect(next).center());
    EXPECT_EQ(shown, 3);
    EXPECT_EQ(picked, customers().keyOf(3));
}

TEST_F(TreeTest, LongItemsGetAHorizontalScrollBar) {
    addRegion(QStringLiteral("华北"), 1);
    addCustomer(QStringLiteral("北京某某某某科技发展有限责任公司第一分公司第二营业部"),
                QStringLiteral("华北"));
    view.resize(120, 200);
    view.show();
    tree.buildFirstLevel();
    open(item(QStringLiteral("华北")));
    QApplication::processEvents();
    EXPECT_GT(view.header()->sectionSize(0), view.viewport()->width());
    EXPECT_TRUE(view.horizontalScrollBar()->isVisible());
    EXPECT_GT(view.horizontalScrollBar()->maximum(), 0);
}

TEST_F(TreeTest, AttachMatchesExactTextOnLevelsOneToFiveOnly) {
    addCustomer(QStringLiteral("甲"), QStringLiteral("华北"));
    tree.addRoot(QStringLiteral("华北"));
    int i = 0;
    for (int level = 2; level <= 6; ++level) i = tree.addChild(i, QStringLiteral("华北"), true);
    // Six items of that text, only the five of levels 1-5 take the customer.
    EXPECT_EQ(tree.attachCustomer(QStringLiteral("甲"), QStringLiteral("华北")), 5);
    EXPECT_EQ(tree.attachCustomer(QStringLiteral("乙"), QStringLiteral("华北 ")), 0);
    EXPECT_EQ(tree.attachCustomer(QStringLiteral("丙"), QStringLiteral("无此地区")), 0);
    EXPECT_EQ(tree.count(), 11);
}

TEST_F(TreeTest, PickingCustomerAsOrdinaryOperatorShowsNothing) {
    addRegion(QStringLiteral("华北"), 1);
    addCustomer(QStringLiteral("甲公司"), QStringLiteral("华北"));
    tree.buildFirstLevel();
    program.setOperatorLevel(app::OperatorLevel::Ordinary);
    open(item(QStringLiteral("华北")));
    const int pagesBefore = pages;
    QTreeWidgetItem* customer = item(QStringLiteral("甲公司"));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualItemRect(customer).center());
    ASSERT_EQ(view.currentItem(), customer);
    EXPECT_EQ(pages, pagesBefore + 1);
    EXPECT_EQ(shown, 0);
}

TEST_F(TreeTest, PickingCustomerAsAdvancedOperatorShowsFirstRecordOfThatName) {
    addRegion(QStringLiteral("华北"), 1);
    addCustomer(QStringLiteral("乙公司"), QStringLiteral("华东"));
    addCustomer(QStringLiteral("甲公司"), QStringLiteral("华北"));
    addCustomer(QStringLiteral("甲公司"), QStringLiteral("华北"));
    tree.buildFirstLevel();
    open(item(QStringLiteral("华北")));
    EXPECT_EQ(shown, 0);  // the region item matched no customer
    EXPECT_GE(pages, 1);
    auto regionItem = item(QStringLiteral("华北"));
    QTreeWidgetItem* second = regionItem->child(1);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualItemRect(second).center());
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(picked, customers().keyOf(2));
}

TEST_F(TreeTest, OperationsByIndexFollowDisplayOrder) {
    EXPECT_EQ(tree.addRoot(QStringLiteral("A")), 0);
    EXPECT_EQ(tree.addRoot(QStringLiteral("B")), 1);
    EXPECT_EQ(tree.addChild(0, QStringLiteral("A1"), true), 1);
    EXPECT_EQ(tree.addChild(1, QStringLiteral("A1x"), false), 2);
    EXPECT_EQ(tree.addChild(0, QStringLiteral("A2"), true), 3);
    EXPECT_EQ(tree.addChild(99, QStringLiteral("none"), true), -1);
    const QStringList order{"A", "A1", "A1x", "A2", "B"};
    ASSERT_EQ(tree.count(), 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(tree.text(i), order[i]) << i;
    EXPECT_EQ(tree.level(0), 1);
    EXPECT_EQ(tree.level(2), 3);
    EXPECT_EQ(tree.level(5), 0);
    EXPECT_TRUE(tree.hasChildren(0));
    EXPECT_FALSE(tree.hasChildren(2));
    EXPECT_EQ(tree.current(), -1);

    view.setCurrentItem(tree.itemAt(3));
    const int pagesBefore = pages;
    EXPECT_EQ(tree.current(), 3);
    tree.deleteItem(1);  // A1 and its child
    EXPECT_EQ(tree.count(), 3);
    EXPECT_EQ(tree.text(1), QStringLiteral("A2"));
    tree.deleteAll();
    EXPECT_EQ(tree.count(), 0);
    // Removing items never counts as the operator picking one.
    EXPECT_EQ(pages, pagesBefore);
}

TEST_F(TreeTest, RegionGoesUnderEveryItemShowingItsParentAtThatLevel) {
    // Saved first, as the region entry window does; the items were never
    // opened, so they load their children, the new region with them.
    addRegion(QStringLiteral("朝阳"), 3, QStringLiteral("北京"));
    tree.addRoot(QStringLiteral("华北"));
    tree.addChild(0, QStringLiteral("北京"), true);
    tree.addRoot(QStringLiteral("华东"));
    tree.addChild(2, QStringLiteral("北京"), true);
    tree.addRoot(QStringLiteral("北京"));  // level 1: not a level-2 parent
    const int added = tree.addRegionUnderParents(QStringLiteral("朝阳"),
                                                 {QString(), QStringLiteral("北京"), QString(), QString()});
    EXPECT_EQ(added, 2);
    EXPECT_EQ(tree.count(), 7);
    EXPECT_EQ(tree.text(2), QStringLiteral("朝阳"));
    EXPECT_EQ(tree.level(2), 3);
    EXPECT_EQ(tree.itemAt(2)->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
}

}  // namespace
