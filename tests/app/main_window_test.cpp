#include "app/main_window.h"

#include "app/login/user_admin_window.h"
#include "calendar/calendar_window.h"
#include "platform/core/ini_file.h"
#include "tests/app/app_fixture.h"

#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

namespace {

using apptest::AppTest;

class MainWindowTest : public AppTest {
protected:
    MainWindowTest() {
        program->currentOperator = QStringLiteral("alice");
        program->setOperatorLevel(app::OperatorLevel::Advanced);
    }
    ~MainWindowTest() override { app::MainWindow::setTrayAvailability({}); }

    void writeCompleteCompanyInfo() {
        platform::IniFile ini(program->settingsFile());
        ini.write("jbxx", "gsmc", QStringLiteral("东方贸易公司"));
        ini.write("jbxx", "gsdz", QStringLiteral("某路1号"));
        ini.write("jbxx", "gsdh1", QStringLiteral("0571-1234567"));
        ini.write("jbxx", "lxr", QStringLiteral("王五"));
    }
    std::unique_ptr<app::MainWindow> open() {
        auto w = std::make_unique<app::MainWindow>(*program);
        w->show();
        return w;
    }
    static QAction* action(QWidget* w, const char* name) {
        return w->findChild<QAction*>(QLatin1String(name));
    }
};

TEST_F(MainWindowTest, CreationFillsCaptionStatusAndOpensTheThreeTables) {
    writeCompleteCompanyInfo();
    auto w = open();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Dorvane管理V2.31版"));
    EXPECT_EQ(w->size(), QSize(800, 614));
    const QString expected[] = {
        "当前操作员", "alice", "当前操作项目", "启动完毕可以进行操作了", app::MainWindow::statusNoticeText(),
        "时间"};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(w->statusText(i), expected[i]) << i;
    for (const char* f : {store::kRegionFile, store::kCustomerFile, store::kUserFile})
        EXPECT_TRUE(program->tableIsOpen(f)) << f;
    EXPECT_EQ(w->pageTabs()->currentIndex(), 0);
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_EQ(program->companyHeader.name, QStringLiteral("东方贸易公司"));
    EXPECT_EQ(program->companyHeader.contact, QStringLiteral("王五"));

    w.reset();
    for (const char* f : {store::kRegionFile, store::kCustomerFile, store::kUserFile})
        EXPECT_FALSE(program->tableIsOpen(f)) << f;
}

TEST_F(MainWindowTest, StatusBarHasSevenPartsOfTheDesignedWidths) {
    auto w = open();
    const int widths[] = {90, 90, 105, 200, 135, 45, 130};
    const auto parts = w->statusBar()->findChildren<QLabel*>();
    ASSERT_EQ(parts.size(), 7);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(parts[i]->width(), widths[i]) << i;
    w->writeStatus(3, QStringLiteral("启动了关于"));
    EXPECT_EQ(w->statusText(3), QStringLiteral("启动了关于"));
}

TEST_F(MainWindowTest, IncompleteCompanyInformationIsPromptedAndKeptAsRead) {
    platform::IniFile(program->settingsFile()).write("jbxx", "gsmc", QStringLiteral("东方贸易公司"));
    for (int answer : {0, 1}) {
        boxes.clear();
        boxes.answer(answer);
        auto w = open();
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(boxes.boxes()[0].text,
                  QStringLiteral("基本信息不完整，请录入完整的信息，否则可能影响打印。你是否录入？"));
        EXPECT_EQ(boxes.boxes()[0].title, QStringLiteral("提示"));
        EXPECT_EQ(boxes.boxes()[0].flags, 65);
        EXPECT_EQ(program->companyHeader.name, QStringLiteral("东方贸易公司"));
        EXPECT_TRUE(program->companyHeader.address.isEmpty());
        EXPECT_EQ(w->statusText(3), QStringLiteral("启动完毕可以进行操作了"));
    }
}

TEST_F(MainWindowTest, LayoutPagesTreeAndToolBar) {
    auto w = open();
    EXPECT_EQ(w->regionTree()->objectName(), QStringLiteral("regionTree"));
    EXPECT_EQ(w->regionTree()->geometry(), QRect(-1, 40, 185, 498));
    EXPECT_EQ(w->regionTree()->topLevelItemCount(), 0);
    EXPECT_EQ(w->pageTabs()->geometry(), QRect(184, 39, 610, 499));
    const QStringList pages = {"新增客户", "图标显示", "浏览查询", "补充信息"};
    ASSERT_EQ(w->pageTabs()->count(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(w->pageTabs()->tabText(i), pages[i]);
    EXPECT_EQ(w->pageTabs()->widget(0)->objectName(), QStringLiteral("customerPage"));

    EXPECT_EQ(w->toolBar()->geometry(), QRect(0, 0, 794, 44));
    const QStringList tools = {"添加记录",   "新增用户",   "添加区域", "信息设置", "打印",
                               "上一条记录", "下一条记录", "听音乐",   "帮助"};
    const auto acts = w->toolBar()->actions();
    ASSERT_EQ(acts.size(), 9);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(acts[i]->text(), tools[i]);
        EXPECT_FALSE(acts[i]->icon().isNull()) << i;
        EXPECT_FALSE(acts[i]->icon().pixmap(20, 20).toImage().isNull()) << i;
    }
    // Every tool bar button is built.
    const QList<bool> enabled = {true, true, true, true, true, true, true, true, true};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(acts[i]->isEnabled(), enabled[i]) << i;
}

TEST_F(MainWindowTest, CannotBeShrunkBelowItsDesignedSize) {
    auto w = open();
    EXPECT_EQ(w->minimumSize(), QSize(800, 614));
    for (const QSize asked : {QSize(400, 300), QSize(799, 700), QSize(900, 613)}) {
        w->resize(asked);
        EXPECT_GE(w->width(), 800) << asked.width() << "x" << asked.height();
        EXPECT_GE(w->height(), 614) << asked.width() << "x" << asked.height();
    }
    // Larger is fine.
    w->resize(1000, 700);
    EXPECT_EQ(w->size(), QSize(1000, 700));
}

TEST_F(MainWindowTest, MenusAndTheirStates) {
    auto w = open();
    struct Menu {
        const char* title;
        QStringList items;
        QList<bool> enabled;
    };
    const Menu menus[] = {
        {"&X.系统维护",
         {"&Y.用户管理", "&H.隐藏", "&D.登录", "", "&B.数据备份", "&F.数据恢复", "&C.数据初始化", "",
          "退出系统"},
         {true, true, true, true, true, true, true, true, true}},
        {"&F.程序",
         {"&J.计算器", "&C.计事本", "&K.扫雷", "&Q.听音乐", "&M.MP3播放器", "&W.万年历"},
         {true, true, true, true, true, true}},
        {"&E.编辑", {"&Q.添加区域", "&K.添加客户", "&I.导入客户"}, {true, true, true}},
        {"&J.基本信息", {"公司基本信息"}, {true}},
        {"&H.使用帮助", {"&H.帮助", "&A.关于"}, {true, true}},
    };
    const auto bar = w->menuBar()->actions();
    ASSERT_EQ(bar.size(), 5);
    for (int m = 0; m < 5; ++m) {
        EXPECT_EQ(bar[m]->text(), QString::fromUtf8(menus[m].title));
        const auto items = bar[m]->menu()->actions();
        ASSERT_EQ(items.size(), menus[m].items.size()) << m;
        for (int i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i]->text(), menus[m].items[i]);
            EXPECT_EQ(items[i]->isSeparator(), menus[m].items[i].isEmpty());
            EXPECT_EQ(items[i]->isEnabled(), menus[m].enabled[i]) << items[i]->text().toStdString();
        }
    }
}

TEST_F(MainWindowTest, HiddenPopUpMenus) {
    auto w = open();
    auto menu = [&](const char* name) { return w->findChild<QMenu*>(QLatin1String(name)); };
    auto texts = [](QMenu* m) {
        QStringList t;
        for (QAction* a : m->actions()) t << a->text();
        return t;
    };
    ASSERT_TRUE(menu("printMenu"));
    EXPECT_EQ(menu("printMenu")->title(), QStringLiteral("&P.打印"));
    EXPECT_EQ(texts(menu("printMenu")), QStringList({"普通打印", "便签打印"}));
    EXPECT_EQ(texts(menu("plainPrintMenu")), QStringList({"普打印预览", "普打印"}));
    EXPECT_EQ(texts(menu("notePrintMenu")), QStringList({"便签打印预览", "签打印"}));
    EXPECT_EQ(menu("photoMenu")->title(), QStringLiteral("弹出菜单"));
    EXPECT_EQ(texts(menu("photoMenu")), QStringList({"相片属性"}));
    EXPECT_EQ(menu("musicPopupMenu")->title(), QStringLiteral("音乐"));
    EXPECT_EQ(texts(menu("musicPopupMenu")), QStringList({"MP3播放", "背景音乐设置", "停止背景音乐"}));
    EXPECT_EQ(menu("personMenu")->title(), QStringLiteral("弹出菜单1"));
    EXPECT_EQ(texts(menu("personMenu")), QStringList({"个人信息打印"}));
    for (const char* name : {"printMenu", "photoMenu", "musicPopupMenu", "personMenu"})
        EXPECT_FALSE(w->menuBar()->actions().contains(menu(name)->menuAction())) << name;
}

TEST_F(MainWindowTest, ClockText) {
    const std::pair<QTime, const char*> cases[] = {{QTime(9, 5, 7), "9:5:7"},
                                                   {QTime(0, 0, 0), "0:0:0"},
                                                   {QTime(23, 59, 59), "23:59:59"},
                                                   {QTime(10, 0, 30), "10:0:30"},
                                                   {QTime(12, 10, 5), "12:10:5"}};
    for (const auto& [t, text] : cases) EXPECT_EQ(app::MainWindow::clockText(t), QString::fromUtf8(text));
}

TEST_F(MainWindowTest, StatusClockWritesPartSix) {
    auto w = open();
    EXPECT_EQ(w->statusClock().interval(), 50);
    EXPECT_TRUE(w->statusClock().isActive());
    w->writeStatus(6, QString());
    const QTime before = QTime::currentTime();
    w->statusClockTick();
    const QTime after = QTime::currentTime();
    const QString shown = w->statusText(6);
    EXPECT_TRUE(shown == app::MainWindow::clockText(before) || shown == app::MainWindow::clockText(after))
        << shown.toStdString();
}

TEST_F(MainWindowTest, ApplyingTheOperatorLevelIsAnnounced) {
    auto w = open();
    QSignalSpy changed(w.get(), &app::MainWindow::operatorLevelChanged);
    program->setOperatorLevel(app::OperatorLevel::Ordinary);
    w->applyOperatorLevel();
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].value<app::OperatorLevel>(), app::OperatorLevel::Ordinary);
    EXPECT_FALSE(w->findChild<QPushButton*>(QStringLiteral("按钮2"))->isEnabled());
    program->setOperatorLevel(app::OperatorLevel::Advanced);
    w->applyOperatorLevel();
    EXPECT_EQ(changed[1][0].value<app::OperatorLevel>(), app::OperatorLevel::Advanced);
    EXPECT_TRUE(w->findChild<QPushButton*>(QStringLiteral("按钮2"))->isEnabled());
}

TEST_F(MainWindowTest, QuitAndCloseBoxEndTheProgram) {
    auto w = open();
    action(w.get(), "quitAction")->trigger();
    EXPECT_EQ(program->endRequests(), 1);
    w->close();
    EXPECT_EQ(program->endRequests(), 2);
}

TEST_F(MainWindowTest, HidingToTheTrayAndBack) {
    app::MainWindow::setTrayAvailability([] { return true; });
    program->currentOperator = QStringLiteral("张三");
    auto w = open();
    w->pageTabs()->setCurrentIndex(2);
    action(w.get(), "hideAction")->trigger();
    EXPECT_FALSE(w->isVisible());
    ASSERT_TRUE(w->trayIcon());
    EXPECT_TRUE(w->trayIcon()->isVisible());
    EXPECT_EQ(w->trayIcon()->toolTip(), QStringLiteral("DorvaneV2.20正式版  当前操作员：张三"));
    EXPECT_FALSE(w->trayIcon()->icon().isNull());

    w->trayActivated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->pageTabs()->currentIndex(), 2);
    EXPECT_TRUE(w->trayIcon()->isVisible());  // stays until the next hide

    program->currentOperator = QStringLiteral("李四");
    w->hideToTray();
    EXPECT_EQ(w->findChildren<QSystemTrayIcon*>().size(), 1);
    EXPECT_EQ(w->trayIcon()->toolTip(), QStringLiteral("DorvaneV2.20正式版  当前操作员：李四"));
    w->trayActivated(QSystemTrayIcon::MiddleClick);
    EXPECT_FALSE(w->isVisible());
    w->trayActivated(QSystemTrayIcon::DoubleClick);
    EXPECT_TRUE(w->isVisible());
}

TEST_F(MainWindowTest, AMaximisedWindowComesBackFromTheTrayMaximised) {
    app::MainWindow::setTrayAvailability([] { return true; });
    auto w = open();
    for (const bool maximised : {true, false}) {
        if (maximised)
            w->showMaximized();
        else
            w->showNormal();
        ASSERT_EQ(w->isMaximized(), maximised);
        w->hideToTray();
        ASSERT_FALSE(w->isVisible());
        w->trayActivated(QSystemTrayIcon::DoubleClick);
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->isMaximized(), maximised);
    }
}

TEST_F(MainWindowTest, WithoutATrayHidingMinimises) {
    app::MainWindow::setTrayAvailability([] { return false; });
    auto w = open();
    w->hideToTray();
    EXPECT_TRUE(w->isMinimized());
    EXPECT_FALSE(w->trayIcon());
}

TEST_F(MainWindowTest, UserManagementMenuWritesStatusAndOpensOneWindow) {
    auto w = open();
    action(w.get(), "userAdminAction")->trigger();
    EXPECT_EQ(w->statusText(3), QStringLiteral("启动了用户管理项"));
    ASSERT_TRUE(w->userAdminWindow());
    EXPECT_TRUE(w->userAdminWindow()->isVisible());
    auto* first = w->userAdminWindow();
    w->writeStatus(3, QString());
    action(w.get(), "addUserAction")->trigger();  // the tool bar button
    EXPECT_EQ(w->userAdminWindow(), first);
    EXPECT_EQ(w->statusText(3), QString());
}

TEST_F(MainWindowTest, ApplyOperatorLevelShowsOrHidesTheOpenPermissionGroup) {
    auto w = open();
    w->openUserAdmin();
    auto* group = w->userAdminWindow()->findChild<QGroupBox*>(QStringLiteral("permissionGroup"));
    EXPECT_TRUE(group->isVisible());
    program->setOperatorLevel(app::OperatorLevel::Ordinary);
    w->applyOperatorLevel();
    EXPECT_FALSE(group->isVisible());
    program->setOperatorLevel(app::OperatorLevel::Advanced);
    w->applyOperatorLevel();
    EXPECT_TRUE(group->isVisible());
}

TEST_F(MainWindowTest, CalendarMenuOpensTheCalendarWindow) {
    auto w = open();
    action(w.get(), "calendarAction")->trigger();
    auto* cal = w->findChild<calendar::CalendarWindow*>();
    ASSERT_TRUE(cal);
    EXPECT_TRUE(cal->isVisible());
    EXPECT_TRUE(cal->isWindow());
    EXPECT_TRUE(w->isEnabled());  // modeless
}

}  // namespace
