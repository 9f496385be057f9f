// From the splash to the main window, as a user goes through it.
#include "app/start_up.h"

#include "app/login/login_window.h"
#include "app/login/registry_values.h"
#include "app/splash_window.h"
#include "customers/customer_form_page.h"
#include "platform/core/ini_file.h"
#include "tests/app/app_fixture.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

using apptest::AppTest;

class StartUpTest : public AppTest {
protected:
    StartUpTest() {
        platform::IniFile ini(program->settingsFile());
        for (const char* key : {"gsmc", "gsdz", "gsdh1", "lxr"}) ini.write("jbxx", key, QStringLiteral("有"));
    }
    // Splash, then a login with these texts.
    void logIn(const QString& name, const QString& password) {
        startUp.start();
        ASSERT_TRUE(startUp.splash());
        startUp.splash()->tick();
        login::LoginWindow* w = startUp.loginWindow();
        ASSERT_TRUE(w);
        w->findChild<QComboBox*>(QStringLiteral("nameBox"))->setEditText(name);
        auto* password_box = w->findChild<QLineEdit*>(QStringLiteral("passwordBox"));
        QTest::keyClicks(password_box, password);
        QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("confirmButton")), Qt::LeftButton);
    }
    // The customer form's nine buttons that follow the operator's level.
    bool allButtons(bool enabled) const {
        static const char* const nine[] = {"按钮1", "按钮2", "按钮3", "按钮4", "按钮5",
                                           "按钮6", "按钮7", "按钮8", "按钮9"};
        if (!startUp.mainWindow()) return false;
        for (const char* name : nine) {
            auto* b = startUp.mainWindow()->customerForm().findChild<QPushButton*>(QString::fromUtf8(name));
            if (!b || b->isEnabled() != enabled) return false;
        }
        return true;
    }

    app::StartUp startUp{*program};
};

TEST_F(StartUpTest, SplashHandsOverToTheLogin) {
    startUp.start();
    QPointer<app::SplashWindow> splash = startUp.splash();
    ASSERT_TRUE(splash);
    EXPECT_TRUE(splash->isVisible());
    EXPECT_EQ(splash->size(), QSize(409, 272));
    EXPECT_EQ(splash->timer().interval(), 1500);
    EXPECT_TRUE(splash->timer().isActive());
    EXPECT_EQ(splash->findChild<QLabel*>(QStringLiteral("welcomeLabel"))->text(),
              QStringLiteral("欢迎您使用档案管理软件"));
    EXPECT_FALSE(splash->findChild<QLabel*>(QStringLiteral("picture"))->pixmap().isNull());
    EXPECT_FALSE(startUp.loginWindow());

    splash->tick();
    ASSERT_TRUE(startUp.loginWindow());
    EXPECT_TRUE(startUp.loginWindow()->isVisible());
    EXPECT_FALSE(splash->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(splash);  // never shown again
    EXPECT_FALSE(startUp.mainWindow());
}

TEST_F(StartUpTest, SuperUserLoginOpensTheMainWindowAsAdvanced) {
    logIn(QStringLiteral("rootadmin"), QStringLiteral("41352"));
    app::MainWindow* w = startUp.mainWindow();
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Dorvane管理V2.31版"));
    EXPECT_EQ(w->statusText(1), QStringLiteral("rootadmin"));
    EXPECT_EQ(w->statusText(3), QStringLiteral("启动完毕可以进行操作了"));
    EXPECT_EQ(program->operatorLevel(), app::OperatorLevel::Advanced);
    EXPECT_TRUE(allButtons(true));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(startUp.loginWindow());
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_EQ(program->endRequests(), 0);
}

TEST_F(StartUpTest, ADamagedDataFileIsToldOnceBeforeAndAfterTheLoginAndThenOnEachUse) {
    closeUserTable();
    {
        QFile f(run.data(QLatin1String(store::kUserFile)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("damaged");
    }
    logIn(QStringLiteral("rootadmin"), QStringLiteral("41352"));  // the SuperUser still gets in
    app::MainWindow* w = startUp.mainWindow();
    ASSERT_TRUE(w);
    // Login window and main window both needed the operator table: one box.
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_TRUE(boxes.boxes()[0].text.contains(run.data(QLatin1String(store::kUserFile))));
    EXPECT_EQ(boxes.boxes()[0].flags, platform::box::Stop);
    // Later, a feature that needs the table refuses with the same message.
    w->openUserAdmin();
    ASSERT_EQ(boxes.boxes().size(), 2u);
    EXPECT_EQ(boxes.boxes()[1].text, boxes.boxes()[0].text);
}

TEST_F(StartUpTest, OrdinaryTableOperatorGetsTheButtonsDisabled) {
    addOperator(QStringLiteral("小王"), QStringLiteral("wang123"), false);
    closeUserTable();
    logIn(QStringLiteral("小王"), QStringLiteral("wang123"));
    app::MainWindow* w = startUp.mainWindow();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->statusText(1), QStringLiteral("小王"));
    EXPECT_EQ(program->operatorLevel(), app::OperatorLevel::Ordinary);
    EXPECT_TRUE(allButtons(false));
    EXPECT_EQ(login::lastUserValue(program->registry()), QStringLiteral("小王"));
}

TEST_F(StartUpTest, AdvancedTableOperatorGetsTheButtonsEnabled) {
    addOperator(QStringLiteral("boss"), QStringLiteral("b"), true);
    closeUserTable();
    logIn(QStringLiteral("boss"), QStringLiteral("b"));
    ASSERT_TRUE(startUp.mainWindow());
    EXPECT_EQ(startUp.mainWindow()->statusText(1), QStringLiteral("boss"));
    EXPECT_TRUE(allButtons(true));
}

TEST_F(StartUpTest, AFailedLoginOpensNoMainWindow) {
    addOperator(QStringLiteral("boss"), QStringLiteral("b"), true);
    closeUserTable();
    logIn(QStringLiteral("boss"), QStringLiteral("x"));
    EXPECT_FALSE(startUp.mainWindow());
    ASSERT_TRUE(startUp.loginWindow());
    EXPECT_TRUE(startUp.loginWindow()->isVisible());
}

}  // namespace
