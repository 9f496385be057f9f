// The region entry window driven like the operator does.
#include "regions/region_entry_window.h"

#include "platform/ui/message_box.h"
#include "regions/region_model.h"
#include "regions/region_tree.h"
#include "tests/regions/region_data.h"
#include "tests/support/typing.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <memory>

#include <gtest/gtest.h>

using regions::RegionEntryWindow;

namespace {

// What a region box that follows the model's notices would list.
struct NoticedRegionNames {
    explicit NoticedRegionNames(app::Program& program) {
        const regions::RegionModel& model = regions::RegionModel::of(program);
        QObject::connect(&model, &regions::RegionModel::regionAdded, &receiver,
                         [this](store::RecordKey, const regions::RegionRecord& r) {
                             if (regions::levelOfName(r.level) != 0) names << r.name;
                         });
        QObject::connect(
            &model, &regions::RegionModel::regionRemoved, &receiver,
            [this](store::RecordKey, const regions::RegionRecord& r) { names.removeAll(r.name); });
    }
    QObject receiver;
    QStringList names;
};

struct EntryTest : ::testing::Test, testsupport::RegionData {
    QTreeWidget view;
    regions::RegionTree tree{program, &view};
    NoticedRegionNames regionBox{program};
    platform::ScriptedMessageBoxes boxes;
    std::unique_ptr<RegionEntryWindow> window;

    void openWindow() {
        window = std::make_unique<RegionEntryWindow>(program);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    template <typename T>
    T* child(const char* name) {
        return window->findChild<T*>(QLatin1String(name));
    }
    QLineEdit* nameBox() { return child<QLineEdit>("NameBox"); }
    QComboBox* levelBox() { return child<QComboBox>("LevelBox"); }
    QLabel* codeLabel() { return child<QLabel>("ShortCodeLabel"); }
    QPushButton* button(const char* name) { return child<QPushButton>(name); }
    void click(const char* name) { QTest::mouseClick(button(name), Qt::LeftButton); }

    QStringList entries(QListWidget* list) {
        QStringList out;
        for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
        return out;
    }
    QStringList entries(QComboBox* box) {
        QStringList out;
        for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
        return out;
    }
    void pickLevel(int level) {
        const int index = levelBox()->findText(regions::RegionLevelName(level));
        levelBox()->setCurrentIndex(index);
        emit levelBox()->activated(index);  // what picking it from the list raises
    }
    void selectEntry(int k, const QString& text) { selectEntryIn(*window, k, text); }
    static void selectEntryIn(RegionEntryWindow& w, int k, const QString& text) {
        QListWidget* list = w.levelList(k);
        const auto found = list->findItems(text, Qt::MatchExactly);
        ASSERT_FALSE(found.isEmpty()) << text.toStdString();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found.first()).center());
    }
    void typeName(const QString& name) {
        nameBox()->clear();
        testsupport::typeText(nameBox(), name);
    }
    // A region record as (name, code, level, parent).
    QStringList regionRecord(int n) {
        QStringList out;
        for (int f = 1; f <= 4; ++f) out << field(store::kRegionFile, n, f).toString();
        return out;
    }
};

TEST_F(EntryTest, OpensWithListsByLevelAndLevelBoxOrder) {
    addRegion(QStringLiteral("华北"), 1);
    addRegion(QStringLiteral("北京"), 2, QStringLiteral("华北"));
    addRegion(QStringLiteral("朝阳"), 3, QStringLiteral("北京"));
    addRegion(QStringLiteral("望京"), 4, QStringLiteral("朝阳"));
    addRegion(QStringLiteral("花家地"), 5, QStringLiteral("望京"));
    addRegion(QStringLiteral("华东"), 1);
    openWindow();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("区域录入"));
    EXPECT_EQ(window->size(), QSize(713, 383));
    EXPECT_EQ(entries(window->levelList(1)), (QStringList{"华北", "华东"}));
    EXPECT_EQ(entries(window->levelList(5)), QStringList{"花家地"});
    EXPECT_EQ(entries(window->parentBox(1)), (QStringList{"华北", "华东"}));
    EXPECT_EQ(entries(window->parentBox(4)), QStringList{"望京"});
    EXPECT_EQ(entries(levelBox()), (QStringList{"二级子项", "三级子项", "四级子项", "五级子项", "一级子项"}));
    EXPECT_TRUE(levelBox()->currentText().isEmpty());
    EXPECT_TRUE(button("saveButton")->isEnabled());
    EXPECT_FALSE(button("deleteButton")->isEnabled());
    EXPECT_FALSE(button("modifyButton")->isEnabled());
    EXPECT_TRUE(nameBox()->hasFocus());
}

TEST_F(EntryTest, NameChangesShortCode) {
    openWindow();
    typeName(QStringLiteral("北京"));
    EXPECT_EQ(codeLabel()->text(), QStringLiteral("bj"));
}

TEST_F(EntryTest, DuplicateNameRefusedExactly) {
    addRegion(QStringLiteral("华北"), 1);
    addRegion(QStringLiteral("北京"), 2, QStringLiteral("华北"));
    openWindow();
    typeName(QStringLiteral("北京"));
    levelBox()->setEditText(QStringLiteral("一级子项"));
    click("saveButton");
    auto shown = boxes.take();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, QStringLiteral("记录已经存在？"));
    EXPECT_EQ(shown[0].flags, platform::box::Stop);
    EXPECT_TRUE(shown[0].title.isEmpty());
    EXPECT_EQ(regionCount(), 2);
    // With an extra blank it is a new name.
    typeName(QStringLiteral("北京 "));
    click("saveButton");
    EXPECT_TRUE(boxes.take().empty());
    EXPECT_EQ(regionCount(), 3);
}

TEST_F(EntryTest, EmptyNameOrLevelSavesNothingSilently) {
    openWindow();
    click("saveButton");
    typeName(QStringLiteral("华北"));
    click("saveButton");
    EXPECT_TRUE(boxes.take().empty());
    EXPECT_EQ(regionCount(), 0);
    EXPECT_TRUE(nameBox()->hasFocus());
}

TEST_F(EntryTest, LevelTwoToFiveWithoutParentRefused) {
    addRegion(QStringLiteral("华北"), 1);
    openWindow();
    for (int level = 2; level <= 5; ++level) {
        SCOPED_TRACE(level);
        typeName(QStringLiteral("新区"));
        pickLevel(level);
        for (int k = 1; k <= 4; ++k) EXPECT_EQ(window->parentBox(k)->isEnabled(), k == level - 1);
        click("saveButton");
        auto shown = boxes.take();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, QStringLiteral("你必须选择所属区域。"));
        EXPECT_EQ(shown[0].flags, platform::box::Question);
        EXPECT_EQ(shown[0].title, QStringLiteral("信息提示"));
        EXPECT_TRUE(window->parentBox(level - 1)->hasFocus());
        EXPECT_EQ(regionCount(), 1);
        EXPECT_EQ(nameBox()->text(), QStringLiteral("新区"));
    }
}

TEST_F(EntryTest, SaveAddsEverywhere) {
    addRegion(QStringLiteral("华北"), 1);
    addRegion(QStringLiteral("华东"), 1);
    addRegion(QStringLiteral("新区"), 2, QStringLiteral("华北"));
    addRegion(QStringLiteral("新区"), 2, QStringLiteral("华东"));
    tree.buildFirstLevel();
    for (int i = 0; i < view.topLevelItemCount(); ++i) view.expandItem(view.topLevelItem(i));
    openWindow();

    typeName(QStringLiteral("开发区"));
    pickLevel(3);
    window->parentBox(2)->setCurrentIndex(0);  // 新区
    click("saveButton");
    EXPECT_TRUE(boxes.take().empty());
    ASSERT_EQ(regionCount(), 5);
    EXPECT_EQ(regionRecord(5), (QStringList{"开发区", "kfq", "三级子项", "新区"}));
    EXPECT_EQ(entries(window->levelList(3)), QStringList{"开发区"});
    EXPECT_EQ(entries(window->parentBox(3)), QStringList{"开发区"});
    EXPECT_EQ(regionBox.names, QStringList{"开发区"});
    // Under both items that show 新区.
    const auto places = view.findItems(QStringLiteral("新区"), Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(places.size(), 2);
    for (auto* place : places) {
        ASSERT_EQ(place->childCount(), 1);
        EXPECT_EQ(place->child(0)->text(0), QStringLiteral("开发区"));
    }
    EXPECT_TRUE(nameBox()->text().isEmpty());
    EXPECT_TRUE(codeLabel()->text().isEmpty());
    EXPECT_TRUE(nameBox()->hasFocus());

    // A level-1 region becomes a new root, at the end of its lists.
    typeName(QStringLiteral("西北"));
    pickLevel(1);
    click("saveButton");
    EXPECT_EQ(regionRecord(6), (QStringList{"西北", "xb", "一级子项", ""}));
    EXPECT_EQ(view.topLevelItem(view.topLevelItemCount() - 1)->text(0), QStringLiteral("西北"));
    EXPECT_EQ(entries(window->levelList(1)).last(), QStringLiteral("西北"));
    EXPECT_EQ(entries(window->parentBox(1)).last(), QStringLiteral("西北"));
    EXPECT_EQ(regionBox.names.last(), QStringLiteral("西北"));
}

TEST_F(EntryTest, TypedParentIsStoredAsTypedAndReachesNoTreeItem) {
    addRegion(QStringLiteral("华北"), 1);
    tree.buildFirstLevel();
    openWindow();
    typeName(QStringLiteral("北京"));
    pickLevel(2);
    testsupport::typeText(window->parentBox(1)->lineEdit(), QStringLiteral("华北区"));
    click("saveButton");
    EXPECT_EQ(regionRecord(2), (QStringList{"北京", "bj", "二级子项", "华北区"}));
    EXPECT_EQ(tree.count(), 1);
}

TEST_F(EntryTest, ATypedParentThatBeginsALongerNameIsNotCompletedToIt) {
    addRegion(QStringLiteral("华北地区"), 1);
    tree.buildFirstLevel();
    openWindow();
    typeName(QStringLiteral("北京"));
    pickLevel(2);
    testsupport::typeText(window->parentBox(1)->lineEdit(), QStringLiteral("华北"));
    EXPECT_EQ(window->parentBox(1)->currentText(), QStringLiteral("华北"));
    click("saveButton");
    EXPECT_EQ(regionRecord(2), (QStringList{"北京", "bj", "二级子项", "华北"}));
    // The level box does not complete either.
    levelBox()->setEditText(QString());
    testsupport::typeText(levelBox()->lineEdit(), QStringLiteral("一级"));
    EXPECT_EQ(levelBox()->currentText(), QStringLiteral("一级"));
}

TEST_F(EntryTest, UnknownLevelTextSavesNothing) {
    openWindow();
    typeName(QStringLiteral("北京"));
    levelBox()->setEditText(QStringLiteral("六级子项"));
    click("saveButton");
    EXPECT_EQ(regionCount(), 0);
    EXPECT_TRUE(regionBox.names.isEmpty());
}

TEST_F(EntryTest, EnterInLevelBoxSaves) {
    openWindow();
    typeName(QStringLiteral("华北"));
    levelBox()->setFocus();
    testsupport::typeText(levelBox()->lineEdit(), QStringLiteral("一级子项"));
    QTest::keyClick(levelBox()->lineEdit(), Qt::Key_Return);
    ASSERT_EQ(regionCount(), 1);
    EXPECT_EQ(regionRecord(1), (QStringList{"华北", "hb", "一级子项", ""}));
    EXPECT_EQ(tree.count(), 1);
}

TEST_F(EntryTest, SelectingEntryFillsFieldsAndEnablesButtons) {
    addRegion(QStringLiteral("华北"), 1);
    addRegion(QStringLiteral("北京"), 2, QStringLiteral("华北"));
    addRegion(QStringLiteral("朝阳"), 3, QStringLiteral(" 北京"));
    openWindow();
    selectEntry(3, QStringLiteral("朝阳"));
    EXPECT_EQ(nameBox()->text(), QStringLiteral("朝阳"));
    EXPECT_EQ(codeLabel()->text(), QStringLiteral("cy"));
    EXPECT_EQ(levelBox()->currentText(), QStringLiteral("三级子项"));
    EXPECT_EQ(window->parentBox(2)->currentText(), QStringLiteral(" 北京"));
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(window->parentBox(k)->isEnabled(), k == 2);
    EXPECT_TRUE(button("deleteButton")->isEnabled());
    EXPECT_TRUE(button("modifyButton")->isEnabled());

    selectEntry(1, QStringLiteral("华北"));
    EXPECT_EQ(window->levelList(3)->selectedItems().size(), 0);
    EXPECT_EQ(levelBox()->currentText(), QStringLiteral("一级子项"));
    for (int k = 1; k <= 4; ++k) {
        EXPECT_FALSE(window->parentBox(k)->isEnabled());
        EXPECT_TRUE(window->parentBox(k)->currentText().isEmpty());
    }
    EXPECT_TRUE(levelBox()->hasFocus());
}

TEST_F(EntryTest, DeleteLeavesSubRegions) {
    addRegion(QStringLiteral("华北"), 1);
    addRegion(QStringLiteral("北京"), 2, QStringLiteral("华北"));
    addCustomer(QStringLiteral("甲公司"), QStringLiteral("华北"));
    tree.buildFirstLevel();
    regionBox.names = QStringList{"华北", "北京"};
    openWindow();

    selectEntry(1, QStringLiteral("华北"));
    boxes.answer(1);  // Cancel
    click("deleteButton");
    auto shown = boxes.take();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, QStringLiteral("你确信要删除吗？"));
    EXPECT_EQ(shown[0].flags, platform::box::InformationOkCancel);
    EXPECT_EQ(shown[0].title, QStringLiteral("询问"));
    EXPECT_EQ(regionCount(), 2);
    EXPECT_EQ(nameBox()->text(), QStringLiteral("华北"));
    EXPECT_FALSE(button("deleteButton")->isEnabled());
    EXPECT_FALSE(button("modifyButton")->isEnabled());

    selectEntry(1, QStringLiteral("华北"));
    boxes.answer(0);
    click("deleteButton");
    ASSERT_EQ(regionCount(), 1);
    EXPECT_EQ(regionRecord(1), (QStringList{"北京", "bj", "二级子项", "华北"}));
    EXPECT_TRUE(entries(window->levelList(1)).isEmpty());
    EXPECT_EQ(entries(window->levelList(2)), QStringList{"北京"});
    EXPECT_TRUE(entries(window->parentBox(1)).isEmpty());
    EXPECT_EQ(regionBox.names, QStringList{"北京"});
    EXPECT_EQ(customerCount(), 1);
    EXPECT_EQ(tree.count(), 1);  // the tree keeps the deleted region
    EXPECT_TRUE(nameBox()->text().isEmpty());
    EXPECT_TRUE(levelBox()->currentText().isEmpty());
    EXPECT_FALSE(button("deleteButton")->isEnabled());
}

TEST_F(EntryTest, ASecondWindowFollowsTheFirstAndActsOnTheRegionItShowsOrOnNothing) {
    addRegion(QStringLiteral("华北"), 1);
    addRegion(QStringLiteral("华东"), 1);
    addRegion(QStringLiteral("北京"), 2, QStringLiteral("华北"));
    addRegion(QStringLiteral("上海"), 2, QStringLiteral("华东"));
    tree.buildFirstLevel();
    openWindow();
    RegionEntryWindow second(program);
    second.show();

    // A region saved in the first window is listed in the second.
    typeName(QStringLiteral("天津"));
    pickLevel(2);
    window->parentBox(1)->setCurrentIndex(0);  // 华北
    click("saveButton");
    EXPECT_EQ(entries(second.levelList(2)), (QStringList{"北京", "上海", "天津"}));
    EXPECT_EQ(entries(second.parentBox(2)), (QStringList{"北京", "上海", "天津"}));

    // The second window shows 上海; the first renames it: the second lists
    // the new name and its 修改 still acts on the same record.
    selectEntryIn(second, 2, QStringLiteral("上海"));
    selectEntry(2, QStringLiteral("上海"));
    typeName(QStringLiteral("浦东"));
    click("modifyButton");
    EXPECT_EQ(entries(second.levelList(2)), (QStringList{"北京", "浦东", "天津"}));
    EXPECT_EQ(entries(second.parentBox(2)), (QStringList{"北京", "浦东", "天津"}));
    second.findChild<QLineEdit*>(QStringLiteral("NameBox"))->setText(QStringLiteral("上海市"));
    QTest::mouseClick(second.findChild<QPushButton*>(QStringLiteral("modifyButton")), Qt::LeftButton);
    EXPECT_EQ(regionRecord(4), (QStringList{"上海市", "shs", "二级子项", "华东"}));
    EXPECT_EQ(entries(second.levelList(2)), (QStringList{"北京", "天津", "上海市"}));
    EXPECT_EQ(entries(window->levelList(2)), (QStringList{"北京", "天津", "上海市"}));

    // The first deletes 北京 while the second shows it: the second forgets
    // it, and a later 删除 there removes nothing else.
    selectEntryIn(second, 2, QStringLiteral("北京"));
    selectEntry(2, QStringLiteral("北京"));
    boxes.answer(0);
    click("deleteButton");
    EXPECT_FALSE(second.findChild<QPushButton*>(QStringLiteral("deleteButton"))->isEnabled());
    EXPECT_FALSE(entries(second.levelList(2)).contains(QStringLiteral("北京")));
    boxes.answer(0);
    QTest::mouseClick(second.findChild<QPushButton*>(QStringLiteral("deleteButton")), Qt::LeftButton);
    ASSERT_EQ(regionCount(), 4);
    EXPECT_EQ(regionRecord(1), (QStringList{"华北", "hb", "一级子项", ""}));
    EXPECT_EQ(regionRecord(2), (QStringList{"华东", "hd", "一级子项", ""}));
    EXPECT_EQ(regionRecord(3), (QStringList{"上海市", "shs", "二级子项", "华东"}));
    EXPECT_EQ(regionRecord(4), (QStringList{"天津", "tj", "二级子项", "华北"}));
}

TEST_F(EntryTest, DeleteWithEmptyNameOnlyFocuses) {
    addRegion(QStringLiteral("华北"), 1);
    openWindow();
    selectEntry(1, QStringLiteral("华北"));
    nameBox()->clear();
    click("deleteButton");
    EXPECT_TRUE(boxes.take().empty());
    EXPECT_EQ(regionCount(), 1);
    EXPECT_TRUE(nameBox()->hasFocus());
}

TEST_F(EntryTest, ModifyChangesOnlyTheRecord) {
    addRegion(QStringLiteral("华北"), 1);
    addRegion(QStringLiteral("北京"), 2, QStringLiteral("华北"));
    addRegion(QStringLiteral("朝阳"), 3, QStringLiteral("北京"));
    addCustomer(QStringLiteral("甲公司"), QStringLiteral("北京"));
    tree.buildFirstLevel();
    view.expandItem(view.topLevelItem(0));
    openWindow();
    // The region table's cursor moved elsewhere in between (another window).
    selectEntry(2, QStringLiteral("北京"));
    regions().goTo(3);
    typeName(QStringLiteral("北京市"));
    click("modifyButton");
    EXPECT_EQ(regionRecord(2), (QStringList{"北京市", "bjs", "二级子项", "华北"}));
    EXPECT_EQ(regionRecord(3), (QStringList{"朝阳", "cy", "三级子项", "北京"}));
    EXPECT_EQ(field(store::kCustomerFile, 1, store::customer::Region).toString(), QStringLiteral("北京"));
    EXPECT_EQ(entries(window->levelList(2)), QStringList{"北京市"});
    EXPECT_EQ(entries(window->parentBox(2)), QStringList{"北京"});
    EXPECT_EQ(view.topLevelItem(0)->child(0)->text(0), QStringLiteral("北京"));
    EXPECT_TRUE(nameBox()->text().isEmpty());
    EXPECT_FALSE(button("modifyButton")->isEnabled());
}

TEST_F(EntryTest, ModifyToAnotherLevelKeepsOldListEntry) {
    addRegion(QStringLiteral("华北"), 1);
    addRegion(QStringLiteral("北京"), 2, QStringLiteral("华北"));
    addRegion(QStringLiteral("天津"), 2, QStringLiteral("华北"));
    openWindow();
    selectEntry(2, QStringLiteral("天津"));
    levelBox()->setEditText(QStringLiteral("三级子项"));
    window->parentBox(2)->setEditText(QStringLiteral("北京"));
    click("modifyButton");
    EXPECT_EQ(regionRecord(3), (QStringList{"天津", "tj", "三级子项", "北京"}));
    EXPECT_EQ(entries(window->levelList(2)), (QStringList{"北京", "天津"}));
    EXPECT_EQ(entries(window->levelList(3)), QStringList{"天津"});
}

TEST_F(EntryTest, OrdinaryOperatorCanLookButNotChange) {
    addRegion(QStringLiteral("华北"), 1);
    addRegion(QStringLiteral("北京"), 2, QStringLiteral("华北"));
    program.setOperatorLevel(app::OperatorLevel::Ordinary);
    openWindow();
    for (const char* name : {"saveButton", "deleteButton", "modifyButton"})
        EXPECT_FALSE(button(name)->isEnabled()) << name;
    selectEntry(2, QStringLiteral("北京"));
    EXPECT_EQ(nameBox()->text(), QStringLiteral("北京"));
    EXPECT_EQ(window->parentBox(1)->currentText(), QStringLiteral("华北"));
    for (const char* name : {"saveButton", "deleteButton", "modifyButton"})
        EXPECT_FALSE(button(name)->isEnabled()) << name;
    typeName(QStringLiteral("天津"));
    QTest::keyClick(levelBox()->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(regionCount(), 2);
    EXPECT_TRUE(button("exitButton")->isEnabled());
}

TEST_F(EntryTest, ExitClosesAndClosingReleasesTheRegionTable) {
    openWindow();
    EXPECT_TRUE(program.tableIsOpen(store::kRegionFile));
    click("exitButton");
    EXPECT_FALSE(window->isVisible());
    window.reset();
    EXPECT_FALSE(program.tableIsOpen(store::kRegionFile));
    EXPECT_EQ(regionCount(), 0);  // selecting it again still works
}

TEST_F(EntryTest, ClosingLeavesATableAnotherWindowHoldsOpen) {
    app::TableUse mainWindow(program, store::kRegionFile);
    addRegion(QStringLiteral("华北"), 1);
    regions().goTo(1);
    openWindow();
    window.reset();
    EXPECT_TRUE(program.tableIsOpen(store::kRegionFile));
    EXPECT_EQ(mainWindow.table().position(), 1);  // same connection, same cursor
}

}  // namespace
