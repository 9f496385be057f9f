// The main window's menu items for backup, restore and initialisation.
#include "app/login/login_window.h"
#include "app/main_window.h"
#include "customers/customer_form_page.h"
#include "maintenance/backup.h"
#include "maintenance/backup_window.h"
#include "maintenance/file_tools.h"
#include "maintenance/initialisation_prompt.h"
#include "maintenance/restore_window.h"
#include "maintenance/safety_copy.h"
#include "platform/core/ini_file.h"
#include "program/long_work.h"
#include "regions/region_entry_window.h"
#include "reports/company_info_window.h"
#include "reports/report_grid.h"
#include "tests/maintenance/window_fixture.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QTreeWidget>

namespace {

using testsupport::WindowTest;

class MainWindowMaintenanceTest : public WindowTest {
protected:
    std::unique_ptr<app::MainWindow> open() {
        auto w = std::make_unique<app::MainWindow>(d.program);
        w->show();
        return w;
    }
    static void trigger(QWidget* w, const char* action) {
        QAction* a = w->findChild<QAction*>(QLatin1String(action));
        ASSERT_TRUE(a) << action;
        EXPECT_TRUE(a->isEnabled()) << action;
        a->trigger();
    }
    static maintenance::RestoreWindow* restoreWindow() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* r = qobject_cast<maintenance::RestoreWindow*>(w); r && r->isVisible()) return r;
        return nullptr;
    }
    static QStringList rootTexts(app::MainWindow& w) {
        QStringList texts;
        for (int i = 0; i < w.regionTree()->topLevelItemCount(); ++i)
            texts << w.regionTree()->topLevelItem(i)->text(0);
        return texts;
    }
    QString backup() const { return d.path(QStringLiteral("backups/data.wbak")); }
};

TEST_F(MainWindowMaintenanceTest, AnOrdinaryOperatorIsRefusedAllThree) {
    d.program.setOperatorLevel(app::OperatorLevel::Ordinary);
    auto w = open();
    boxes.clear();
    const auto before = d.dataHashes();
    for (const char* action : {"backupAction", "restoreAction", "initialiseAction"}) {
        trigger(w.get(), action);
        ASSERT_EQ(boxes.boxes().size(), 1u) << action;
        EXPECT_EQ(boxes.boxes()[0].text, QStringLiteral("普通用户没有使用此功能的权限!"));
        EXPECT_EQ(boxes.boxes()[0].flags, 0);
        EXPECT_EQ(boxes.boxes()[0].title, QString());
        boxes.clear();
        EXPECT_TRUE(w->isVisible());
    }
    EXPECT_EQ(w->findChild<maintenance::BackupWindow*>(), nullptr);
    EXPECT_EQ(restoreWindow(), nullptr);
    EXPECT_TRUE(d.program.tableIsOpen(store::kCustomerFile));
    EXPECT_EQ(d.dataHashes(), before);
}

TEST_F(MainWindowMaintenanceTest, BackupOpensItsWindowBesideTheMainWindow) {
    auto w = open();
    trigger(w.get(), "backupAction");
    auto* backupWindow = w->findChild<maintenance::BackupWindow*>();
    ASSERT_NE(backupWindow, nullptr);
    EXPECT_TRUE(backupWindow->isVisible());
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->statusText(3), QStringLiteral("启动了数据备份项"));
}

TEST_F(MainWindowMaintenanceTest, AroundARestoreTheMainWindowGoesAndComesBack) {
    auto w = open();
    regions::RegionEntryWindow::open(d.program, w.get());
    ASSERT_EQ(rootTexts(*w), QStringList{QStringLiteral("华北")});
    trigger(w.get(), "restoreAction");
    maintenance::RestoreWindow* r = restoreWindow();
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->isModal());
    EXPECT_FALSE(w->isVisible());
    for (const char* f : {store::kRegionFile, store::kCustomerFile, store::kUserFile})
        EXPECT_FALSE(d.program.tableIsOpen(f)) << f;
    for (QWidget* top : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<regions::RegionEntryWindow*>(top) && top->isVisible());

    // Meanwhile the regions change on disk; the window shows them when it is back.
    d.addRegion(QStringLiteral("华南"), 1);
    d.program.closeAllTables();
    click(r, "按钮3");
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(restoreWindow(), nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(rootTexts(*w), (QStringList{QStringLiteral("华北"), QStringLiteral("华南")}));
    EXPECT_EQ(w->customerForm().regionBox()->count(), 6);
    for (const char* f : {store::kRegionFile, store::kCustomerFile, store::kUserFile})
        EXPECT_TRUE(d.program.tableIsOpen(f)) << f;
    EXPECT_EQ(w->statusText(3), QStringLiteral("启动完毕可以进行操作了"));
    EXPECT_EQ(d.program.endRequests(), 0);
}

TEST_F(MainWindowMaintenanceTest, BackFromRestoreTheCompanyPromptOpensTheCompanyWindowOnOk) {
    // The company information is incomplete: the prompt comes at start-up and
    // again when the restore window is left; 确定 opens the company window
    // (modal) as at start-up, 取消 goes on.
    platform::IniFile(d.program.settingsFile()).write("jbxx", "lxr", QString());
    for (const int answer : {0, 1}) {
        boxes.clear();
        boxes.answer(1);  // start-up prompt: 取消
        auto w = open();
        ASSERT_EQ(boxes.boxes().size(), 1u);
        trigger(w.get(), "restoreAction");
        maintenance::RestoreWindow* r = restoreWindow();
        ASSERT_NE(r, nullptr);
        boxes.clear();
        boxes.answer(answer);
        click(r, "按钮3");
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_EQ(boxes.boxes().size(), 1u) << answer;
        EXPECT_EQ(boxes.boxes()[0].text, app::MainWindow::incompleteCompanyPrompt());
        EXPECT_EQ(boxes.boxes()[0].title, QStringLiteral("提示"));
        std::vector<reports::CompanyInfoWindow*> shown;
        for (auto* c : w->findChildren<reports::CompanyInfoWindow*>())
            if (c->isVisible()) shown.push_back(c);
        if (answer == 1) {
            EXPECT_TRUE(shown.empty());
            continue;
        }
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0]->windowModality(), Qt::ApplicationModal);
        shown[0]->close();
    }
}

TEST_F(MainWindowMaintenanceTest, ASuccessfulRestoreEndsTheProgram) {
    ASSERT_TRUE(maintenance::createBackup(d.run.dataDir(), backup()).ok);
    auto w = open();
    trigger(w.get(), "restoreAction");
    maintenance::RestoreWindow* r = restoreWindow();
    ASSERT_NE(r, nullptr);
    child<QLineEdit>(r, "编辑框1")->setText(backup());
    click(r, "按钮2");
    EXPECT_EQ(d.program.endRequests(), 1);
    EXPECT_FALSE(w->isVisible());
    ASSERT_EQ(boxes.boxes().size(), 2u);
    EXPECT_TRUE(boxes.boxes()[1].text.startsWith(QStringLiteral("数据恢复成功，请退出系统重新登录！")));
}

TEST_F(MainWindowMaintenanceTest, CancelAtTheInitialisationWarningChangesNothing) {
    auto w = open();
    const auto before = d.dataHashes();
    boxes.answer(1);
    trigger(w.get(), "initialiseAction");
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, QStringLiteral("信息将全部丢失，你确认要初始化吗？"));
    EXPECT_EQ(boxes.boxes()[0].flags, 49);
    EXPECT_EQ(boxes.boxes()[0].title, QStringLiteral("警告"));
    EXPECT_EQ(d.dataHashes(), before);
    EXPECT_EQ(rootTexts(*w), QStringList{QStringLiteral("华北")});
    EXPECT_TRUE(maintenance::safetyCopies(maintenance::safetyFolderFor(d.run.dataDir())).isEmpty());
}

TEST_F(MainWindowMaintenanceTest, InitialisationIsRefusedWhileOtherLongWorkRuns) {
    auto w = open();
    const auto before = d.dataHashes();
    bool done = true;
    {
        const app::LongWork backup(d.program, QStringLiteral("数据备份"));
        done = maintenance::runDataInitialisation(d.program, w.get());
    }
    EXPECT_FALSE(done);
    ASSERT_EQ(boxes.boxes().size(), 2u);  // the warning, then the refusal
    EXPECT_EQ(boxes.boxes()[1].text,
              QStringLiteral("正在数据备份，这次操作没有进行。请等数据备份完成后再试。"));
    EXPECT_EQ(d.dataHashes(), before);
    EXPECT_TRUE(maintenance::safetyCopies(maintenance::safetyFolderFor(d.run.dataDir())).isEmpty());
    EXPECT_TRUE(d.program.runningWork().isEmpty());
}

TEST_F(MainWindowMaintenanceTest, InitialisationEmptiesTheDataAndWhatTheWindowShows) {
    auto w = open();
    w->customerForm().showCustomer(d.program.table(store::kCustomerFile).keyOf(1));
    ASSERT_FALSE(w->customerForm().nameBox()->text().isEmpty());
    trigger(w.get(), "initialiseAction");
    ASSERT_EQ(boxes.boxes().size(), 2u);
    const QStringList copies = maintenance::safetyCopies(maintenance::safetyFolderFor(d.run.dataDir()));
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(boxes.boxes()[1].text, QStringLiteral("数据初始化完成！\n\n初始化前的数据已另存为：\n") +
                                         copies[0] +
                                         QStringLiteral("\n保留的 1 份安全副本共占 %1（上限 2 GB）")
                                             .arg(maintenance::sizeText(testsupport::bytesIn(copies[0]))));
    EXPECT_EQ(boxes.boxes()[1].flags, 64);
    EXPECT_EQ(boxes.boxes()[1].title, QStringLiteral("提示"));

    EXPECT_EQ(w->regionTree()->topLevelItemCount(), 0);
    EXPECT_EQ(w->customerForm().regionBox()->count(), 0);
    EXPECT_TRUE(w->customerForm().nameBox()->text().isEmpty());
    for (const char* f : {store::kRegionFile, store::kCustomerFile, store::kUserFile, store::kPersonFile})
        EXPECT_EQ(d.program.table(f).count(), 0) << f;
    EXPECT_FALSE(platform::IniFile(d.program.settingsFile()).hasKey("jbxx", "gsmc"));
    EXPECT_TRUE(w->isVisible());

    // Afterwards only the SuperUser can log in, and the company prompt returns.
    w.reset();
    d.program.currentOperator.clear();
    d.program.setOperatorLevel(app::OperatorLevel::Ordinary);
    boxes.clear();
    login::LoginWindow login(d.program);
    login.show();
    auto attempt = [&login](const QString& name, const QString& password) {
        login.findChild<QComboBox*>(QStringLiteral("nameBox"))->setEditText(name);
        login.findChild<QLineEdit*>(QStringLiteral("passwordBox"))->setText(password);
        QTest::mouseClick(login.findChild<QPushButton*>(QStringLiteral("confirmButton")), Qt::LeftButton);
    };
    attempt(QStringLiteral("bob"), QStringLiteral("pw"));
    EXPECT_TRUE(d.program.currentOperator.isEmpty());
    attempt(QStringLiteral("rootadmin"), QStringLiteral("41352"));
    EXPECT_EQ(d.program.currentOperator, QStringLiteral("rootadmin"));
    EXPECT_EQ(d.program.operatorLevel(), app::OperatorLevel::Advanced);
    boxes.clear();
    auto again = open();
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, app::MainWindow::incompleteCompanyPrompt());
}

TEST_F(MainWindowMaintenanceTest, ThePageShownReadsItsDataAnewAfterInitialisation) {
    auto w = open();
    w->pageTabs()->setCurrentIndex(2);  // the browse page
    auto* grid = w->findChild<reports::ReportGrid*>(QStringLiteral("表格2"));
    ASSERT_NE(grid, nullptr);
    const int before = grid->model()->rowCount();
    ASSERT_GT(before, 0);
    trigger(w.get(), "initialiseAction");
    EXPECT_LT(grid->model()->rowCount(), before);
    EXPECT_EQ(w->pageTabs()->currentIndex(), 2);
}

// A table file that no longer opens is emptied like the others: its bytes
// stay in the safety copy.
TEST_F(MainWindowMaintenanceTest, ADamagedTableIsEmptiedWithTheOthers) {
    auto w = open();
    d.program.closeAllTables();
    testsupport::writeAll(d.run.data(QStringLiteral("bcxx.edb")), "damaged");
    trigger(w.get(), "initialiseAction");
    ASSERT_EQ(boxes.boxes().size(), 2u);
    EXPECT_TRUE(
        boxes.boxes()[1].text.startsWith(QStringLiteral("数据初始化完成！\n\n初始化前的数据已另存为：\n")))
        << boxes.boxes()[1].text.toStdString();
    EXPECT_EQ(boxes.boxes()[1].flags, 64);
    EXPECT_EQ(w->regionTree()->topLevelItemCount(), 0);
    EXPECT_EQ(d.program.table(store::kPersonFile).count(), 0);
}

TEST_F(MainWindowMaintenanceTest, WithoutASafetyFolderInitialisationDoesNothing) {
    auto w = open();
    testsupport::writeAll(maintenance::safetyFolderFor(d.run.dataDir()), "in the way");
    d.program.closeAllTables();
    const auto before = d.dataHashes();
    trigger(w.get(), "initialiseAction");
    ASSERT_EQ(boxes.boxes().size(), 2u);
    EXPECT_EQ(boxes.boxes()[1].text, QStringLiteral("数据初始化没有进行，数据保持原样！"));
    EXPECT_EQ(boxes.boxes()[1].flags, 16);
    d.program.closeAllTables();
    EXPECT_EQ(d.dataHashes(), before);
    EXPECT_EQ(rootTexts(*w), QStringList{QStringLiteral("华北")});
}

}  // namespace
