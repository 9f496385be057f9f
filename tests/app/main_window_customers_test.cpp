// The main window with its region tree and customer form page wired in: the
// creation steps that touch them, the tree's hand-over to the form, the
// operator level, and the menu items and tool bar buttons that reach them.

#include "app/main_window.h"
#include "customers/add_record_window.h"
#include "customers/customer_form_page.h"
#include "platform/core/ini_file.h"
#include "regions/region_entry_window.h"
#include "regions/region_levels.h"
#include "tests/app/app_fixture.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

namespace {

class MainWindowCustomersTest : public apptest::AppTest {
protected:
    MainWindowCustomersTest() {
        program->currentOperator = QStringLiteral("alice");
        platform::IniFile ini(program->settingsFile());
        for (const char* key : {"gsmc", "gsdz", "gsdh1", "lxr"}) ini.write("jbxx", key, "x");
        addRegion("华北", 1);
        addRegion("北京", 2, " 华北 ");
        addRegion("华东", 1);
        addCustomer("甲公司", "北京");
        addCustomer("乙公司", "北京");
        program->closeAllTables();
    }

    void addRegion(const QString& name, int level, const QString& parent = {}) {
        program->table(store::kRegionFile).append({name, QString(), regions::RegionLevelName(level), parent});
    }
    void addCustomer(const QString& name, const QString& region) {
        store::Values v(store::customer::kFieldCount, QString());
        v[store::customer::Name - 1] = name;
        v[store::customer::Region - 1] = region;
        program->table(store::kCustomerFile).append(v);
    }

    std::unique_ptr<app::MainWindow> open(int level) {
        program->setOperatorLevel(level == 1 ? app::OperatorLevel::Advanced : app::OperatorLevel::Ordinary);
        auto w = std::make_unique<app::MainWindow>(*program);
        w->show();
        return w;
    }
    static QPushButton* button(app::MainWindow& w, const char* name) {
        return w.customerForm().findChild<QPushButton*>(QString::fromUtf8(name));
    }
    static QAction* action(app::MainWindow& w, const char* name) {
        return w.findChild<QAction*>(QLatin1String(name));
    }
    static QStringList regionList(app::MainWindow& w) {
        QStringList out;
        QComboBox* box = w.customerForm().regionBox();
        for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
        return out;
    }
    static QTreeWidgetItem* item(app::MainWindow& w, const QString& text) {
        const auto found = w.regionTree()->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }

    // The nine buttons that follow the level.
    const char* levelButtons[9] = {"按钮1", "按钮2", "按钮3", "按钮4", "按钮5",
                                   "按钮6", "按钮7", "按钮8", "按钮9"};
};

TEST_F(MainWindowCustomersTest, CreationBuildsTreeRegionListAndReadOnlyForm) {
    auto w = open(1);
    QTreeWidget* tree = w->regionTree();
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("华北"));
    EXPECT_EQ(tree->topLevelItem(1)->text(0), QStringLiteral("华东"));
    EXPECT_EQ(regionList(*w), QStringList({"华北", "北京", "华东"}));
    EXPECT_EQ(w->pageTabs()->widget(0)->findChild<customers::CustomerFormPage*>(), &w->customerForm());
    EXPECT_FALSE(w->customerForm().nameBox()->isEnabled());
    EXPECT_FALSE(w->customerForm().regionBox()->isEnabled());
}

TEST_F(MainWindowCustomersTest, FormSitsInTheTabControlsCoordinatesAndFitsThePage) {
    auto w = open(1);
    QApplication::processEvents();
    QTabWidget* tabs = w->pageTabs();
    QWidget* panel = w->customerForm().findChild<QWidget*>(QStringLiteral("画板1"));
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->mapTo(tabs, QPoint(0, 0)), QPoint(8, 39));
    // The whole button row is inside the visible page.
    const QRect page(w->pageTabs()->widget(0)->mapTo(tabs, QPoint(0, 0)), tabs->widget(0)->size());
    for (const char* b : {"按钮1", "按钮2", "按钮3", "按钮4", "按钮5", "按钮6", "按钮7", "按钮8", "按钮9"}) {
        QPushButton* pb = button(*w, b);
        const QRect r(pb->mapTo(tabs, QPoint(0, 0)), pb->size());
        EXPECT_TRUE(page.contains(r)) << b;
    }
}

TEST_F(MainWindowCustomersTest, NineButtonsFollowTheOperatorLevel) {
    for (int level : {0, 1}) {
        auto w = open(level);
        for (const char* b : levelButtons) EXPECT_EQ(button(*w, b)->isEnabled(), level == 1) << b << level;
        EXPECT_FALSE(w->customerForm().nameBox()->isEnabled());

        // An operator change re-applies the level at once.
        program->setOperatorLevel(level == 1 ? app::OperatorLevel::Ordinary : app::OperatorLevel::Advanced);
        w->applyOperatorLevel();
        for (const char* b : levelButtons) EXPECT_EQ(button(*w, b)->isEnabled(), level == 0) << b << level;
    }
}

TEST_F(MainWindowCustomersTest, AfterASaveTheStatusBarSaysWhatWasSaved) {
    auto w = open(1);
    button(*w, "按钮1")->click();  // 继续
    w->customerForm().nameBox()->setText(QStringLiteral("新客户公司"));
    w->customerForm().regionBox()->setEditText(QStringLiteral("北京"));
    button(*w, "按钮2")->click();
    EXPECT_EQ(w->statusText(3), QStringLiteral("已保存客户：新客户公司"));
    w->writeStatus(3, QStringLiteral("x"));
    button(*w, "按钮2")->click();  // again, on the emptied form
    EXPECT_EQ(w->statusText(3), QStringLiteral("已保存客户：新客户公司"));
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(MainWindowCustomersTest, PickingACustomerInTheTreeShowsItOnPageZero) {
    for (int level : {1, 0}) {
        auto w = open(level);
        w->pageTabs()->setCurrentIndex(2);
        QTreeWidgetItem* north = item(*w, "华北");
        ASSERT_TRUE(north);
        north->setExpanded(true);
        QTreeWidgetItem* beijing = item(*w, "北京");
        ASSERT_TRUE(beijing);
        beijing->setExpanded(true);
        QTreeWidgetItem* second = item(*w, "乙公司");
        ASSERT_TRUE(second);
        w->regionTree()->setCurrentItem(second);
        EXPECT_EQ(w->pageTabs()->currentIndex(), 0);
        // An ordinary operator gets nothing shown.
        EXPECT_EQ(w->customerForm().nameBox()->text(), level == 1 ? QStringLiteral("乙公司") : QString());
    }
}

// The form page shows 乙公司 (picked in the tree); in the add-record window
// (编辑 → 添加客户, modeless) 甲公司 is deleted, so 乙公司 moves up to record 1
// and the tree loses 甲公司; 修改 on the form page then changes 乙公司 and
// nothing else.
TEST_F(MainWindowCustomersTest, TheFormModifiesItsCustomerAfterAnotherWindowDeletedAnEarlierOne) {
    addCustomer("丙公司", "北京");
    program->closeAllTables();
    auto w = open(1);
    item(*w, "华北")->setExpanded(true);
    item(*w, "北京")->setExpanded(true);
    w->regionTree()->setCurrentItem(item(*w, "乙公司"));
    ASSERT_EQ(w->customerForm().nameBox()->text(), QStringLiteral("乙公司"));

    action(*w, "addRecordAction")->trigger();
    const auto windows = w->findChildren<customers::AddRecordWindow*>();
    ASSERT_EQ(windows.size(), 1);
    customers::AddRecordWindow* other = windows[0];
    other->showNext();  // from no customer: nowhere
    other->showPrevious();
    other->showPrevious();
    other->showPrevious();
    ASSERT_EQ(other->nameBox()->text(), QStringLiteral("甲公司"));
    boxes.answer(0);
    other->findChild<QPushButton*>(QStringLiteral("按钮6"))->click();
    EXPECT_EQ(item(*w, "甲公司"), nullptr);  // the tree followed
    other->close();
    QApplication::processEvents();

    w->customerForm().prepareNewCustomerEntry();
    w->customerForm().findChild<QLineEdit*>(QStringLiteral("编辑框2"))->setText(QStringLiteral("新地址"));
    boxes.clear();
    boxes.answer(0);
    button(*w, "按钮5")->click();
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, QStringLiteral("你确认要修改吗？"));
    store::Table t = program->table(store::kCustomerFile);
    EXPECT_EQ(t.readColumn(store::customer::Name), QStringList({"乙公司", "丙公司"}));
    EXPECT_EQ(t.readColumn(store::customer::Address), QStringList({"新地址", ""}));
}

TEST_F(MainWindowCustomersTest, AddRegionMenuWritesStatusAndOpensTheWindow) {
    auto w = open(1);
    action(*w, "editAddRegionAction")->trigger();
    EXPECT_EQ(w->statusText(3), QStringLiteral("启动了添加区域项"));
    auto windows = w->findChildren<regions::RegionEntryWindow*>();
    ASSERT_EQ(windows.size(), 1);
    EXPECT_TRUE(windows[0]->isWindow());
    EXPECT_TRUE(windows[0]->isVisible());
    windows[0]->close();
    QApplication::processEvents();

    w->writeStatus(3, QStringLiteral("x"));
    action(*w, "addRegionAction")->trigger();  // the tool bar button writes nothing
    EXPECT_EQ(w->statusText(3), QStringLiteral("x"));
    EXPECT_EQ(w->findChildren<regions::RegionEntryWindow*>().size(), 1);
}

TEST_F(MainWindowCustomersTest, AddCustomerMenuOpensTheFormForEntry) {
    auto w = open(1);
    w->pageTabs()->setCurrentIndex(3);
    action(*w, "addCustomerAction")->trigger();
    EXPECT_EQ(w->pageTabs()->currentIndex(), 0);
    EXPECT_TRUE(w->customerForm().nameBox()->isEnabled());
    EXPECT_TRUE(w->customerForm().regionBox()->isEnabled());
}

TEST_F(MainWindowCustomersTest, ToolBarStepsCustomersForAdvancedOperatorsOnly) {
    {
        auto w = open(1);
        w->pageTabs()->setCurrentIndex(1);
        action(*w, "nextRecordAction")->trigger();  // from no customer: nowhere
        EXPECT_EQ(w->pageTabs()->currentIndex(), 0);
        EXPECT_TRUE(w->customerForm().nameBox()->text().isEmpty());
        action(*w, "previousRecordAction")->trigger();  // from no customer: the last one
        EXPECT_EQ(w->customerForm().nameBox()->text(), QStringLiteral("乙公司"));
        action(*w, "nextRecordAction")->trigger();  // the last customer stays
        EXPECT_EQ(w->customerForm().nameBox()->text(), QStringLiteral("乙公司"));
        action(*w, "previousRecordAction")->trigger();
        EXPECT_EQ(w->customerForm().nameBox()->text(), QStringLiteral("甲公司"));
    }
    {
        auto w = open(0);
        w->pageTabs()->setCurrentIndex(1);
        action(*w, "nextRecordAction")->trigger();
        EXPECT_EQ(w->pageTabs()->currentIndex(), 0);
        EXPECT_TRUE(w->customerForm().nameBox()->text().isEmpty());
    }
}

TEST_F(MainWindowCustomersTest, FormExitEndsTheProgramLikeTheMenu) {
    auto w = open(1);
    const int before = program->endRequests();
    QTest::mouseClick(button(*w, "按钮7"), Qt::LeftButton);
    EXPECT_EQ(program->endRequests(), before + 1);
}

}  // namespace
