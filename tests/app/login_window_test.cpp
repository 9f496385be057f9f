#include "app/login/login_window.h"

#include "app/login/registry_values.h"
#include "platform/core/ini_file.h"
#include "tests/app/app_fixture.h"
#include "tests/support/plain_label.h"
#include "tests/support/typing.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

using apptest::AppTest;
using platform::RegistryRoot;

using testsupport::expectShownPlain;

class LoginWindowTest : public AppTest {
protected:
    std::unique_ptr<login::LoginWindow> open(const QDateTime& now = QDateTime(QDate(2005, 3, 8),
                                                                              QTime(9, 0))) {
        auto w = std::make_unique<login::LoginWindow>(*program, now);
        w->show();
        return w;
    }
    static QComboBox* nameBox(QWidget* w) { return w->findChild<QComboBox*>(QStringLiteral("nameBox")); }
    static QLineEdit* passwordBox(QWidget* w) {
        return w->findChild<QLineEdit*>(QStringLiteral("passwordBox"));
    }
    static QLabel* label(QWidget* w, const char* name) { return w->findChild<QLabel*>(QLatin1String(name)); }

    // Types name and password and presses "&E.确定".
    void attempt(login::LoginWindow& w, const QString& name, const QString& password) {
        nameBox(&w)->setEditText(name);
        passwordBox(&w)->setText(password);
        QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("confirmButton")), Qt::LeftButton);
    }
    QString lastUser() const { return login::lastUserValue(program->registry()); }
};

TEST_F(LoginWindowTest, DesignedWindow) {
    auto w = open();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("登录窗口"));
    EXPECT_EQ(w->size(), QSize(409, 263));
    EXPECT_EQ(nameBox(w.get())->geometry(), QRect(126, 83, 128, 20));
    EXPECT_TRUE(nameBox(w.get())->isEditable());
    EXPECT_EQ(passwordBox(w.get())->echoMode(), QLineEdit::Password);
    EXPECT_EQ(w->findChild<QPushButton*>(QStringLiteral("confirmButton"))->text(), QStringLiteral("&E.确定"));
    EXPECT_EQ(w->findChild<QPushButton*>(QStringLiteral("exitButton"))->text(), QStringLiteral("&X.退出"));
    EXPECT_EQ(label(w.get(), "titleLabel")->text(), QStringLiteral("Dorvane管理V2.31版"));
    EXPECT_EQ(label(w.get(), "greetingLabel")->text(), QStringLiteral("上午好！今天是：2005年3月8日星期二"));
    EXPECT_FALSE(label(w.get(), "noticeLabel")->text().isEmpty());
}

TEST_F(LoginWindowTest, CreatesTheSuperUserValuesFromTheShippedDefaultsWithAHashedPassword) {
    auto& reg = program->registry();
    ASSERT_FALSE(reg.exists(RegistryRoot::CurrentUser, login::superUserNamePath()));
    auto w = open();
    EXPECT_EQ(reg.read(RegistryRoot::CurrentUser, QStringLiteral("softwar\\Dorvane\\用户名")),
              QStringLiteral("rootadmin"));
    const QString stored =
        reg.read(RegistryRoot::CurrentUser, QStringLiteral("softwar\\Dorvane\\密码")).value();
    EXPECT_TRUE(login::looksLikeHash(stored));
    EXPECT_TRUE(login::verifyPassword(QStringLiteral("41352"), stored));
    EXPECT_FALSE(reg.exists(RegistryRoot::CurrentConfig, login::lastUserPath()));
}

TEST_F(LoginWindowTest, ExistingSuperUserValuesStay) {
    auto& reg = program->registry();
    const QString hash = login::hashPassword(QStringLiteral("other"));
    reg.write(RegistryRoot::CurrentUser, login::superUserNamePath(), QStringLiteral("boss"));
    reg.write(RegistryRoot::CurrentUser, login::superUserPasswordPath(), hash);
    auto w = open();
    EXPECT_EQ(reg.read(RegistryRoot::CurrentUser, login::superUserNamePath()), QStringLiteral("boss"));
    EXPECT_EQ(reg.read(RegistryRoot::CurrentUser, login::superUserPasswordPath()), hash);
    attempt(*w, QStringLiteral("rootadmin"), QStringLiteral("41352"));
    EXPECT_TRUE(program->currentOperator.isEmpty());
    attempt(*w, QStringLiteral("boss"), QStringLiteral("other"));
    EXPECT_EQ(program->currentOperator, QStringLiteral("boss"));
}

TEST_F(LoginWindowTest, WithoutTheDefaultsFileNoSuperUserIsMade) {
    QFile::remove(run.data("superuser.ini"));
    auto w = open();
    EXPECT_FALSE(program->registry().exists(RegistryRoot::CurrentUser, login::superUserNamePath()));
    EXPECT_FALSE(program->registry().exists(RegistryRoot::CurrentUser, login::superUserPasswordPath()));
    attempt(*w, QStringLiteral("rootadmin"), QStringLiteral("41352"));
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_TRUE(program->currentOperator.isEmpty());
}

TEST_F(LoginWindowTest, ListsOperatorsInRecordOrderAndProposesTheLastUser) {
    addOperator(QStringLiteral("zhang"), QStringLiteral("1"), false);
    addOperator(QStringLiteral("li"), QStringLiteral("2"), true);
    addOperator(QStringLiteral("wang"), QStringLiteral("3"), false);
    closeUserTable();
    login::setLastUserValue(program->registry(), QStringLiteral("li"));
    auto w = open();
    QStringList items;
    for (int i = 0; i < nameBox(w.get())->count(); ++i) items << nameBox(w.get())->itemText(i);
    EXPECT_EQ(items, QStringList({"zhang", "li", "wang"}));
    EXPECT_EQ(nameBox(w.get())->currentText(), QStringLiteral("li"));
}

TEST_F(LoginWindowTest, NameBoxStartsEmptyWithoutLastUser) {
    addOperator(QStringLiteral("zhang"), QStringLiteral("1"), false);
    auto w = open();
    EXPECT_EQ(nameBox(w.get())->currentText(), QString());
}

TEST_F(LoginWindowTest, CompanyLabel) {
    {
        auto w = open();
        EXPECT_EQ(label(w.get(), "companyLabel")->text(), QStringLiteral("？？？？..."));
    }
    platform::IniFile ini(program->settingsFile());
    ini.write(QStringLiteral("jbxx"), QStringLiteral("gsdz"), QStringLiteral("某路1号"));
    {
        auto w = open();
        EXPECT_EQ(label(w.get(), "companyLabel")->text(), QStringLiteral("？？？？..."));
    }
    ini.write(QStringLiteral("jbxx"), QStringLiteral("gsmc"), QStringLiteral("东方贸易公司"));
    auto w = open();
    EXPECT_EQ(label(w.get(), "companyLabel")->text(), QStringLiteral("东方贸易公司"));
}

TEST_F(LoginWindowTest, CompanyNameFromTheSettingsFileIsShownAsItIs) {
    const QString name = QStringLiteral("<font size=7 color=red>东方贸易公司</font>");
    platform::IniFile(program->settingsFile()).write(QStringLiteral("jbxx"), QStringLiteral("gsmc"), name);
    auto w = open();
    expectShownPlain(label(w.get(), "companyLabel"), name);
}

TEST_F(LoginWindowTest, SuperUserMatchesExactlyAndLeavesLastUserAlone) {
    login::setLastUserValue(program->registry(), QStringLiteral("zhang"));
    auto w = open();
    QSignalSpy done(w.get(), &login::LoginWindow::loggedIn);

    attempt(*w, QStringLiteral("rootadmin"), QStringLiteral(" 41352"));
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, QStringLiteral("登录密码错误？"));
    EXPECT_EQ(boxes.boxes()[0].title, QStringLiteral("提示"));
    EXPECT_EQ(boxes.boxes()[0].flags, 16);
    EXPECT_EQ(program->loginFailures, 0);  // not counted
    boxes.clear();

    // With blanks the name is no longer the SuperUser's and no operator has it.
    attempt(*w, QStringLiteral(" rootadmin"), QStringLiteral("41352"));
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_EQ(done.count(), 0);

    attempt(*w, QStringLiteral("rootadmin"), QStringLiteral("41352"));
    EXPECT_EQ(done.count(), 1);
    EXPECT_EQ(program->operatorLevel(), app::OperatorLevel::Advanced);
    EXPECT_EQ(program->currentOperator, QStringLiteral("rootadmin"));
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(program->endRequests(), 0);
    EXPECT_EQ(lastUser(), QStringLiteral("zhang"));
}

TEST_F(LoginWindowTest, TableOperatorsMatchTrimmed) {
    struct Case {
        QString storedName, storedPassword;
        bool advanced;
        QString typedName, typedPassword;
    };
    const Case cases[] = {
        {"alice", "pw1", false, "alice", "pw1"},
        {" alice ", " pw1 ", true, "alice", "pw1"},
        {"alice", "pw1", true, "  alice ", "pw1  "},
        {"张三", "密码", false, "张三 ", " 密码"},
    };
    for (const Case& c : cases) {
        program->table(store::kUserFile).clear();
        login::appendOperator(program->table(store::kUserFile), c.storedName, c.storedPassword, c.advanced);
        auto w = open();
        QSignalSpy done(w.get(), &login::LoginWindow::loggedIn);
        nameBox(w.get())->setEditText(c.typedName);
        passwordBox(w.get())->setText(c.typedPassword);
        w->check();
        EXPECT_EQ(done.count(), 1) << c.typedName.toStdString();
        EXPECT_EQ(program->currentOperator, c.typedName);  // as typed
        EXPECT_EQ(program->operatorLevel(),
                  c.advanced ? app::OperatorLevel::Advanced : app::OperatorLevel::Ordinary);
        // The last user name is kept as typed, blanks included.
        EXPECT_EQ(lastUser(), c.typedName);
    }
}

TEST_F(LoginWindowTest, TableLoginWritesLastUserAndLevel) {
    addOperator(QStringLiteral("ordinary"), QStringLiteral("o1"), false);
    addOperator(QStringLiteral("advanced"), QStringLiteral("a1"), true);
    auto w = open();
    attempt(*w, QStringLiteral("ordinary"), QStringLiteral("o1"));
    EXPECT_EQ(program->operatorLevel(), app::OperatorLevel::Ordinary);
    EXPECT_EQ(lastUser(), QStringLiteral("ordinary"));
    auto w2 = open();
    attempt(*w2, QStringLiteral("advanced"), QStringLiteral("a1"));
    EXPECT_EQ(program->operatorLevel(), app::OperatorLevel::Advanced);
    EXPECT_EQ(program->currentOperator, QStringLiteral("advanced"));
    EXPECT_EQ(lastUser(), QStringLiteral("advanced"));
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(LoginWindowTest, EnterInThePasswordBoxRunsTheCheck) {
    addOperator(QStringLiteral("alice"), QStringLiteral("pw1"), false);
    auto w = open();
    QSignalSpy done(w.get(), &login::LoginWindow::loggedIn);
    nameBox(w.get())->setEditText(QStringLiteral("alice"));
    passwordBox(w.get())->setText(QStringLiteral("pw1"));
    QTest::keyClick(passwordBox(w.get()), Qt::Key_Return);
    EXPECT_EQ(done.count(), 1);
}

TEST_F(LoginWindowTest, OnlyTheFirstOfTwoRecordsWithTheSameNameCounts) {
    addOperator(QStringLiteral("alice"), QStringLiteral("first"), false);
    addOperator(QStringLiteral("alice"), QStringLiteral("second"), true);
    auto w = open();
    QSignalSpy done(w.get(), &login::LoginWindow::loggedIn);
    attempt(*w, QStringLiteral("alice"), QStringLiteral("second"));
    EXPECT_EQ(done.count(), 0);
    EXPECT_EQ(program->loginFailures, 1);
    attempt(*w, QStringLiteral("alice"), QStringLiteral("first"));
    EXPECT_EQ(done.count(), 1);
    EXPECT_EQ(program->operatorLevel(), app::OperatorLevel::Ordinary);
}

TEST_F(LoginWindowTest, ATypedNameIsNotCompletedToALongerListedName) {
    addOperator(QStringLiteral("张三丰"), QStringLiteral("pw1"), true);
    auto w = open();
    nameBox(w.get())->setEditText(QString());
    testsupport::typeText(nameBox(w.get())->lineEdit(), QStringLiteral("张三"));
    EXPECT_EQ(nameBox(w.get())->currentText(), QStringLiteral("张三"));
    passwordBox(w.get())->setText(QStringLiteral("wrong"));
    QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("confirmButton")), Qt::LeftButton);
    // 张三 is nobody: no failure counted against 张三丰.
    EXPECT_EQ(program->loginFailures, 0);
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(LoginWindowTest, AnUnknownNameDoesNothing) {
    addOperator(QStringLiteral("alice"), QStringLiteral("pw1"), false);
    auto w = open();
    QSignalSpy done(w.get(), &login::LoginWindow::loggedIn);
    attempt(*w, QStringLiteral("nobody"), QStringLiteral("pw1"));
    attempt(*w, QString(), QString());
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_EQ(program->loginFailures, 0);
    EXPECT_EQ(passwordBox(w.get())->text(), QString());
    EXPECT_EQ(done.count(), 0);
    EXPECT_TRUE(w->isVisible());
}

TEST_F(LoginWindowTest, WrongPasswordsOfDifferentNamesAddUpAndTheThirdEndsTheProgram) {
    addOperator(QStringLiteral("alice"), QStringLiteral("pa"), false);
    addOperator(QStringLiteral("bob"), QStringLiteral("pb"), true);
    auto w = open();
    QSignalSpy done(w.get(), &login::LoginWindow::loggedIn);

    attempt(*w, QStringLiteral("alice"), QStringLiteral("pb"));
    EXPECT_EQ(passwordBox(w.get())->text(), QString());
    attempt(*w, QStringLiteral("bob"), QStringLiteral("pa"));
    EXPECT_EQ(passwordBox(w.get())->text(), QString());
    EXPECT_EQ(program->loginFailures, 2);
    EXPECT_EQ(program->endRequests(), 0);
    // A SuperUser mistake in between is not counted.
    attempt(*w, QStringLiteral("rootadmin"), QStringLiteral("x"));
    attempt(*w, QStringLiteral("alice"), QStringLiteral("wrong"));
    EXPECT_EQ(program->loginFailures, 3);
    EXPECT_EQ(program->endRequests(), 1);
    EXPECT_EQ(done.count(), 0);

    const auto& b = boxes.boxes();
    ASSERT_EQ(b.size(), 4u);
    for (int i : {0, 1}) {
        EXPECT_EQ(b[i].text, QStringLiteral("密码错误！请重新输入密码。"));
        EXPECT_EQ(b[i].title, QStringLiteral("警告"));
        EXPECT_EQ(b[i].flags, 16);
    }
    EXPECT_EQ(b[2].text, QStringLiteral("登录密码错误？"));
    EXPECT_EQ(b[3].text, QStringLiteral("密码错误三次了，退出程序后请重新登陆。"));
    EXPECT_EQ(b[3].title, QStringLiteral("提示"));
    EXPECT_EQ(b[3].flags, 32);
}

TEST_F(LoginWindowTest, ExitButtonAndCloseBoxEndTheProgram) {
    {
        auto w = open();
        QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("exitButton")), Qt::LeftButton);
        EXPECT_EQ(program->endRequests(), 1);
    }
    {
        auto w = open();
        w->close();
        EXPECT_EQ(program->endRequests(), 2);
    }
}

TEST_F(LoginWindowTest, EmptyOperatorTableLetsOnlyTheSuperUserIn) {
    auto w = open();
    EXPECT_EQ(nameBox(w.get())->count(), 0);
    attempt(*w, QStringLiteral("alice"), QStringLiteral("pw"));
    EXPECT_TRUE(boxes.boxes().empty());
    attempt(*w, QStringLiteral("rootadmin"), QStringLiteral("41352"));
    EXPECT_EQ(program->currentOperator, QStringLiteral("rootadmin"));
}

TEST_F(LoginWindowTest, ClosesTheOperatorTableItOpenedWhenDone) {
    auto w = open();
    EXPECT_TRUE(program->tableIsOpen(store::kUserFile));
    attempt(*w, QStringLiteral("rootadmin"), QStringLiteral("41352"));
    EXPECT_FALSE(program->tableIsOpen(store::kUserFile));
}

}  // namespace
