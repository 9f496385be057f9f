// The main window with the browse page, the page dispatch, the add-record
// window and the company information window wired in.
#include "app/main_window.h"
#include "customers/add_record_window.h"
#include "customers/customer_form_page.h"
#include "platform/core/ini_file.h"
#include "reports/browse_page.h"
#include "reports/company_info_window.h"
#include "reports/report_grid.h"
#include "tests/app/app_fixture.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

namespace {

class MainWindowReportsTest : public apptest::AppTest {
protected:
    MainWindowReportsTest() {
        program->currentOperator = QStringLiteral("alice");
        program->setOperatorLevel(app::OperatorLevel::Advanced);
        for (int i = 1; i <= 4; ++i) {
            store::Values v(store::customer::kFieldCount, QString());
            v[store::customer::Name - 1] = QStringLiteral("客户%1").arg(i);
            v[store::customer::Region - 1] = QStringLiteral("西湖区");
            program->table(store::kCustomerFile).append(v);
        }
        program->closeAllTables();
    }
    void writeCompany(const QString& name = QStringLiteral("东方贸易公司")) {
        platform::IniFile ini(program->settingsFile());
        ini.write("jbxx", "gsmc", name);
        for (const char* key : {"gsdz", "gsdh1", "lxr"}) ini.write("jbxx", key, "x");
    }
    std::unique_ptr<app::MainWindow> open() {
        auto w = std::make_unique<app::MainWindow>(*program);
        w->show();
        return w;
    }
    static QAction* action(QWidget* w, const char* name) {
        return w->findChild<QAction*>(QLatin1String(name));
    }
    static reports::BrowsePage* browse(app::MainWindow& w) { return w.findChild<reports::BrowsePage*>(); }
    static std::vector<customers::AddRecordWindow*> addRecordWindows(app::MainWindow& w) {
        std::vector<customers::AddRecordWindow*> out;
        for (auto* a : w.findChildren<customers::AddRecordWindow*>())
            if (a->isVisible()) out.push_back(a);
        return out;
    }
    static std::vector<reports::CompanyInfoWindow*> companyWindows(app::MainWindow& w) {
        std::vector<reports::CompanyInfoWindow*> out;
        for (auto* c : w.findChildren<reports::CompanyInfoWindow*>())
            if (c->isVisible()) out.push_back(c);
        return out;
    }
};

TEST_F(MainWindowReportsTest, BrowsePageSitsOnPageTwoWithItsSettingsHidden) {
    writeCompany();
    auto w = open();
    reports::BrowsePage* page = browse(*w);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->parentWidget(), w->pageTabs()->widget(2));
    EXPECT_FALSE(page->printSettingsShown());
    w->pageTabs()->setCurrentIndex(2);
    QApplication::processEvents();
    // Laid out in the tab control's coordinates.
    EXPECT_EQ(page->mapTo(w->pageTabs(), QPoint(0, 0)), QPoint(0, 0));
    const QString dir = qEnvironmentVariable("DORVANE_GRAB_DIR");
    if (!dir.isEmpty()) w->grab().save(dir + QStringLiteral("/main_window_browse_page.png"));
}

TEST_F(MainWindowReportsTest, PageDispatchPreparesTheBrowsePageOnlyWhenItIsEntered) {
    writeCompany();
    auto w = open();
    reports::ReportGrid* grid = browse(*w)->grid();
    const QString khb = program->dataFile(QStringLiteral("khb.edb"));
    // Pages 0, 1 and 3 leave the grid alone; entering page 2 reads the
    // customer table afresh every time.
    w->pageTabs()->setCurrentIndex(1);
    EXPECT_TRUE(grid->SourceFile().isEmpty());
    w->pageTabs()->setCurrentIndex(3);
    EXPECT_TRUE(grid->SourceFile().isEmpty());
    w->pageTabs()->setCurrentIndex(2);
    EXPECT_EQ(grid->SourceFile(), khb);
    EXPECT_EQ(grid->model()->rowCount(), 4);
    w->pageTabs()->setCurrentIndex(0);
    store::Values v(store::customer::kFieldCount, QString());
    v[store::customer::Name - 1] = QStringLiteral("客户5");
    program->table(store::kCustomerFile).append(v);
    EXPECT_EQ(grid->model()->rowCount(), 4);
    w->pageTabs()->setCurrentIndex(2);
    EXPECT_EQ(grid->model()->rowCount(), 5);
    // Back from the page.
    QTest::mouseClick(browse(*w)->findChild<QPushButton*>(QStringLiteral("超级按钮5")), Qt::LeftButton);
    EXPECT_EQ(w->pageTabs()->currentIndex(), 0);
}

TEST_F(MainWindowReportsTest, ActivatingARowOpensTheAddRecordWindowModalOnThatCustomer) {
    writeCompany();
    auto w = open();
    w->pageTabs()->setCurrentIndex(2);
    reports::ReportGrid* grid = browse(*w)->grid();
    grid->setCurrentIndex(grid->model()->index(2, 0));
    QTest::keyClick(grid, Qt::Key_Return);
    const auto windows = addRecordWindows(*w);
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0]->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(windows[0]->currentRecord(), 3);
    EXPECT_EQ(windows[0]->nameBox()->text(), QStringLiteral("客户3"));
    windows[0]->close();
}

TEST_F(MainWindowReportsTest, ToolBarAndMenuOpenOneModelessAddRecordWindow) {
    writeCompany();
    auto w = open();
    w->pageTabs()->setCurrentIndex(2);
    ASSERT_TRUE(action(w.get(), "addRecordAction")->isEnabled());
    action(w.get(), "addRecordAction")->trigger();
    EXPECT_EQ(w->pageTabs()->currentIndex(), 0);
    auto windows = addRecordWindows(*w);
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0]->windowModality(), Qt::NonModal);
    EXPECT_EQ(windows[0]->currentRecord(), 0);
    EXPECT_TRUE(windows[0]->nameBox()->text().isEmpty());
    action(w.get(), "addCustomerAction")->trigger();  // "&K.添加客户"
    EXPECT_EQ(addRecordWindows(*w).size(), 1u);
    // The form page's own part of the menu item: its inputs are enabled.
    EXPECT_TRUE(w->customerForm().nameBox()->isEnabled());
    windows[0]->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    action(w.get(), "addCustomerAction")->trigger();
    EXPECT_EQ(addRecordWindows(*w).size(), 1u);
}

TEST_F(MainWindowReportsTest, MenuAddCustomerOpensOnTheCustomerUnderTheBrowseCursor) {
    writeCompany();
    // Where the browse grid stands when "&K.添加客户" is chosen, and the
    // customer the window then shows (none: empty).
    struct Case {
        const char* what;
        bool browsed;    // the browse page was shown
        int cursorRow;   // 0-based grid row under the cursor, -1 none
        bool printCopy;  // the grid shows the print-column copy
        QString name;
        int record;
    };
    const Case cases[] = {
        {"browse page never shown", false, -1, false, QString(), 0},
        {"no row under the cursor", true, -1, false, QString(), 0},
        {"cursor on the second row", true, 1, false, QStringLiteral("客户2"), 2},
        {"cursor on the last row", true, 3, false, QStringLiteral("客户4"), 4},
        {"print-column copy shown", true, 1, true, QString(), 0},
    };
    for (const Case& c : cases) {
        auto w = open();
        if (c.browsed) {
            w->pageTabs()->setCurrentIndex(2);
            reports::BrowsePage* page = browse(*w);
            if (c.printCopy) {
                page->openPrintSettings();
                page->tickAllColumns(true);
                page->saveColumnChoice();
            }
            if (c.cursorRow >= 0) page->grid()->setCurrentIndex(page->grid()->model()->index(c.cursorRow, 0));
        }
        action(w.get(), "addCustomerAction")->trigger();
        EXPECT_EQ(w->pageTabs()->currentIndex(), 0) << c.what;
        const auto windows = addRecordWindows(*w);
        ASSERT_EQ(windows.size(), 1u) << c.what;
        EXPECT_EQ(windows[0]->windowModality(), Qt::NonModal) << c.what;
        EXPECT_EQ(windows[0]->nameBox()->text(), c.name) << c.what;
        EXPECT_EQ(windows[0]->currentRecord(), c.record) << c.what;
        EXPECT_TRUE(boxes.boxes().empty()) << c.what;
        windows[0]->close();
        if (c.printCopy) browse(*w)->closePrintSettings();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(MainWindowReportsTest, ASaveInTheAddRecordWindowIsToldOnTheStatusBar) {
    writeCompany();
    auto w = open();
    action(w.get(), "addRecordAction")->trigger();
    const auto windows = addRecordWindows(*w);
    ASSERT_EQ(windows.size(), 1u);
    windows[0]->findChild<QPushButton*>(QStringLiteral("按钮1"))->click();
    windows[0]->nameBox()->setText(QStringLiteral("窗口里的公司"));
    windows[0]->findChild<QComboBox*>(QStringLiteral("组合框1"))->setEditText(QStringLiteral("西湖区"));
    windows[0]->findChild<QPushButton*>(QStringLiteral("按钮2"))->click();
    EXPECT_EQ(w->statusText(3), QStringLiteral("已保存客户：窗口里的公司"));
    windows[0]->close();
}

TEST_F(MainWindowReportsTest, StartUpPromptOpensTheCompanyWindowModalOnOk) {
    for (int answer : {1, 0}) {
        boxes.clear();
        boxes.answer(answer);
        auto w = open();
        ASSERT_EQ(boxes.boxes().size(), 1u);
        const auto windows = companyWindows(*w);
        if (answer == 1) {
            EXPECT_TRUE(windows.empty());
            continue;
        }
        ASSERT_EQ(windows.size(), 1u);
        EXPECT_EQ(windows[0]->windowModality(), Qt::ApplicationModal);
        EXPECT_TRUE(program->companyHeader.name.isEmpty());
        // Saving reads the company header again.
        windows[0]->box(app::CompanyInfo::Name)->setText(QStringLiteral("西湖贸易公司"));
        windows[0]->box(app::CompanyInfo::Contact)->setText(QStringLiteral("王五"));
        windows[0]->save();
        EXPECT_EQ(program->companyHeader.name, QStringLiteral("西湖贸易公司"));
        EXPECT_EQ(program->companyHeader.contact, QStringLiteral("王五"));
    }
}

TEST_F(MainWindowReportsTest, CompanyWindowFromTheToolBarAndTheMenuIsModeless) {
    writeCompany();
    auto w = open();
    EXPECT_TRUE(companyWindows(*w).empty());
    for (const char* name : {"companySettingsAction", "companyInfoAction"}) {
        ASSERT_TRUE(action(w.get(), name)->isEnabled()) << name;
        action(w.get(), name)->trigger();
        const auto windows = companyWindows(*w);
        ASSERT_EQ(windows.size(), 1u) << name;
        EXPECT_EQ(windows[0]->windowModality(), Qt::NonModal);
        EXPECT_EQ(windows[0]->box(app::CompanyInfo::Name)->text(), QStringLiteral("东方贸易公司"));
        windows[0]->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

}  // namespace
