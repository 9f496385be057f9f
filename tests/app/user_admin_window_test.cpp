#include "app/login/user_admin_window.h"

#include "app/login/operator_window.h"
#include "app/login/registry_values.h"
#include "app/main_window.h"
#include "platform/core/ini_file.h"
#include "tests/app/app_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace {

using apptest::AppTest;

class UserAdminTest : public AppTest {
protected:
    UserAdminTest() {
        addOperator(QStringLiteral("alice"), QStringLiteral("pa"), true);
        addOperator(QStringLiteral("bob"), QStringLiteral("pb"), false);
        closeUserTable();
        logInAs(QStringLiteral("alice"), 1);
    }
    void logInAs(const QString& name, int level) {
        program->currentOperator = name;
        program->setOperatorLevel(level == 1 ? app::OperatorLevel::Advanced : app::OperatorLevel::Ordinary);
    }
    login::UserAdminWindow& open() {
        window = std::make_unique<login::UserAdminWindow>(*program);
        window->show();
        return *window;
    }
    template <class T>
    T* get(const char* name) const {
        T* w = window->findChild<T*>(QLatin1String(name));
        EXPECT_TRUE(w) << name;
        return w;
    }
    QLineEdit* box(const char* name) const { return get<QLineEdit>(name); }
    QCheckBox* check(const char* name) const { return get<QCheckBox>(name); }
    QComboBox* operatorBox() const { return get<QComboBox>("operatorBox"); }
    void click(const char* name) { QTest::mouseClick(get<QAbstractButton>(name), Qt::LeftButton); }
    void pick(const QString& name) {
        const int i = operatorBox()->findText(name);
        ASSERT_GE(i, 0) << name.toStdString();
        operatorBox()->setCurrentIndex(i);
    }

    struct Row {
        QString name;
        QString hash;
        bool advanced;
    };
    std::vector<Row> rows() {
        std::vector<Row> out;
        store::Table t = program->table(store::kUserFile);
        for (int i = 1; i <= t.count(); ++i) {
            t.goTo(i);
            out.push_back({t.readText(1), t.readText(2), t.read(3).toBool()});
        }
        return out;
    }
    QStringList listed() const {
        QStringList l;
        for (int i = 0; i < operatorBox()->count(); ++i) l << operatorBox()->itemText(i);
        return l;
    }
    void modify(const QString& old, const QString& fresh, const QString& again) {
        box("passwordBox")->setText(old);
        box("newPasswordBox")->setText(fresh);
        box("checkPasswordBox")->setText(again);
        click("saveButton");
    }

    std::unique_ptr<login::UserAdminWindow> window;
};

TEST_F(UserAdminTest, OpensInAddMode) {
    open();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("用户管理窗口"));
    EXPECT_EQ(window->size(), QSize(313, 229));
    EXPECT_TRUE(get<QRadioButton>("addRadio")->isChecked());
    EXPECT_TRUE(get<QGroupBox>("permissionGroup")->isVisible());
    EXPECT_EQ(get<QGroupBox>("permissionGroup")->title(), QStringLiteral("权限设置"));
    EXPECT_EQ(get<QPushButton>("saveButton")->pos(), QPoint(36, 136));
    EXPECT_EQ(get<QPushButton>("exitButton")->pos(), QPoint(185, 136));
    EXPECT_FALSE(get<QLabel>("oldPasswordLabel")->isVisible());
    EXPECT_TRUE(box("nameBox")->isVisible());
    EXPECT_FALSE(operatorBox()->isVisible());
    EXPECT_FALSE(operatorBox()->isEditable());
    EXPECT_FALSE(get<QWidget>("passwordPanel")->isVisible());
    EXPECT_EQ(box("passwordBox")->echoMode(), QLineEdit::Password);
}

TEST_F(UserAdminTest, ModeSwitchesResizeAndMove) {
    open();
    click("modifyRadio");
    EXPECT_EQ(window->size(), QSize(295, 313));
    for (const char* b : {"saveButton", "exitButton", "deleteButton"})
        EXPECT_EQ(get<QPushButton>(b)->y(), 242) << b;
    EXPECT_EQ(get<QPushButton>("saveButton")->text(), QStringLiteral("修改"));
    EXPECT_TRUE(get<QLabel>("oldPasswordLabel")->isVisible());
    EXPECT_TRUE(get<QWidget>("passwordPanel")->isVisible());
    EXPECT_TRUE(get<QPushButton>("deleteButton")->isVisible());
    EXPECT_TRUE(operatorBox()->isVisible());
    EXPECT_FALSE(box("nameBox")->isVisible());
    EXPECT_EQ(listed(), QStringList({"alice", "bob"}));
    EXPECT_EQ(operatorBox()->currentText(), QString());

    click("addRadio");
    EXPECT_EQ(window->size(), QSize(295, 205));
    EXPECT_EQ(get<QPushButton>("saveButton")->pos(), QPoint(36, 136));
    EXPECT_EQ(get<QPushButton>("saveButton")->text(), QStringLiteral("保存"));
    EXPECT_EQ(get<QPushButton>("exitButton")->pos(), QPoint(193, 136));
    EXPECT_FALSE(get<QLabel>("oldPasswordLabel")->isVisible());
    EXPECT_FALSE(get<QWidget>("passwordPanel")->isVisible());
    EXPECT_FALSE(operatorBox()->isVisible());
    EXPECT_TRUE(box("nameBox")->isVisible());
}

TEST_F(UserAdminTest, AddWithAnEmptyFieldDoesNothing) {
    open();
    const std::pair<QString, QString> cases[] = {{"", ""}, {"carol", ""}, {"", "pc"}};
    for (const auto& [name, password] : cases) {
        box("nameBox")->setText(name);
        box("passwordBox")->setText(password);
        click("saveButton");
        EXPECT_EQ(rows().size(), 2u);
        EXPECT_EQ(box("nameBox")->text(), name);
    }
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(UserAdminTest, AddingAnExistingNameIsRefused) {
    open();
    for (const QString& name : {QStringLiteral("bob"), QStringLiteral("  alice ")}) {
        boxes.clear();
        box("nameBox")->setText(name);
        box("passwordBox")->setText(QStringLiteral("x"));
        click("saveButton");
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(boxes.boxes()[0].text, QStringLiteral("用户已经存在？"));
        EXPECT_EQ(boxes.boxes()[0].title, QStringLiteral("提示"));
        EXPECT_EQ(boxes.boxes()[0].flags, 64);
        EXPECT_EQ(rows().size(), 2u);
    }
}

TEST_F(UserAdminTest, AddStoresNameAsTypedAHashAndTheChosenLevel) {
    open();
    struct Case {
        const char* name;
        const char* password;
        bool ordinary, advanced, stored;
    };
    const Case cases[] = {
        {"c1", "p1", false, false, false},
        {"c2 ", " p2", true, false, false},
        {"c3", "p3", false, true, true},
    };
    for (const Case& c : cases) {
        box("nameBox")->setText(QString::fromUtf8(c.name));
        box("passwordBox")->setText(QString::fromUtf8(c.password));
        if (c.ordinary) click("ordinaryCheck");
        if (c.advanced) click("advancedCheck");
        click("saveButton");
        const Row r = rows().back();
        EXPECT_EQ(r.name, QString::fromUtf8(c.name));
        EXPECT_TRUE(login::looksLikeHash(r.hash));
        EXPECT_TRUE(login::verifyPassword(QString::fromUtf8(c.password).trimmed(), r.hash));
        EXPECT_EQ(r.advanced, c.stored) << c.name;
        EXPECT_EQ(box("nameBox")->text(), QString());
        EXPECT_EQ(box("passwordBox")->text(), QString());
        for (const char* cb : {"ordinaryCheck", "advancedCheck"}) {
            EXPECT_FALSE(check(cb)->isChecked());
            EXPECT_TRUE(check(cb)->isEnabled());
        }
        EXPECT_EQ(window->focusWidget(), box("nameBox"));
    }
    EXPECT_EQ(rows().size(), 5u);
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(UserAdminTest, OrdinaryOperatorSeesNoPermissionGroupAndAddsOrdinaryOperators) {
    logInAs(QStringLiteral("bob"), 0);
    open();
    EXPECT_FALSE(get<QGroupBox>("permissionGroup")->isVisible());
    click("addRadio");
    EXPECT_FALSE(get<QGroupBox>("permissionGroup")->isVisible());
    check("advancedCheck")->setChecked(true);  // out of sight, still not honoured
    box("nameBox")->setText(QStringLiteral("dave"));
    box("passwordBox")->setText(QStringLiteral("pd"));
    click("saveButton");
    ASSERT_EQ(rows().size(), 3u);
    EXPECT_FALSE(rows().back().advanced);
}

TEST_F(UserAdminTest, AtMostOneCheckBoxCanBeChecked) {
    open();
    click("ordinaryCheck");
    EXPECT_FALSE(check("advancedCheck")->isEnabled());
    click("ordinaryCheck");
    EXPECT_TRUE(check("advancedCheck")->isEnabled());
    click("advancedCheck");
    EXPECT_FALSE(check("ordinaryCheck")->isEnabled());
    click("advancedCheck");
    EXPECT_TRUE(check("ordinaryCheck")->isEnabled());
}

TEST_F(UserAdminTest, PickingAnOperatorShowsItsLevel) {
    open();
    click("modifyRadio");
    pick(QStringLiteral("alice"));
    EXPECT_EQ(window->locatedRecord(), 1);
    EXPECT_TRUE(check("advancedCheck")->isChecked());
    EXPECT_TRUE(check("advancedCheck")->isEnabled());
    EXPECT_FALSE(check("ordinaryCheck")->isChecked());
    EXPECT_FALSE(check("ordinaryCheck")->isEnabled());
    pick(QStringLiteral("bob"));
    EXPECT_EQ(window->locatedRecord(), 2);
    EXPECT_TRUE(check("ordinaryCheck")->isChecked());
    EXPECT_TRUE(check("ordinaryCheck")->isEnabled());
    EXPECT_FALSE(check("advancedCheck")->isChecked());
    EXPECT_FALSE(check("advancedCheck")->isEnabled());
}

TEST_F(UserAdminTest, ModifyChangesPasswordAndLevel) {
    open();
    click("modifyRadio");
    pick(QStringLiteral("bob"));
    click("ordinaryCheck");  // unchecks, enables 高级用户
    click("advancedCheck");
    modify(QStringLiteral("pb"), QStringLiteral("new one"), QStringLiteral("new one"));
    EXPECT_TRUE(boxes.boxes().empty());
    const Row r = rows()[1];
    EXPECT_EQ(r.name, QStringLiteral("bob"));
    EXPECT_TRUE(r.advanced);
    EXPECT_TRUE(login::verifyPassword(QStringLiteral("new one"), r.hash));
    EXPECT_FALSE(login::verifyPassword(QStringLiteral("pb"), r.hash));
    EXPECT_EQ(operatorBox()->currentText(), QString());
    EXPECT_EQ(listed(), QStringList({"alice", "bob"}));
    for (const char* b : {"passwordBox", "newPasswordBox", "checkPasswordBox"})
        EXPECT_EQ(box(b)->text(), QString());
    for (const char* cb : {"ordinaryCheck", "advancedCheck"}) {
        EXPECT_FALSE(check(cb)->isChecked());
        EXPECT_TRUE(check(cb)->isEnabled());
    }
    EXPECT_EQ(window->focusWidget(), operatorBox());
    EXPECT_TRUE(login::verifyPassword(QStringLiteral("pa"), rows()[0].hash));  // alice untouched
}

TEST_F(UserAdminTest, ModifyKeepsTheLevelThePickShowed) {
    open();
    click("modifyRadio");
    pick(QStringLiteral("alice"));
    modify(QStringLiteral("pa"), QStringLiteral("pa2"), QStringLiteral("pa2"));
    EXPECT_TRUE(rows()[0].advanced);
    EXPECT_TRUE(login::verifyPassword(QStringLiteral("pa2"), rows()[0].hash));
}

TEST_F(UserAdminTest, ModifyFailsWithoutWritingAnything) {
    open();
    click("modifyRadio");
    struct Case {
        bool pickBob;
        const char* old;
        const char* fresh;
        const char* again;
    };
    const Case cases[] = {
        {true, "pb", "", "n"},                             // an empty box
        {true, "pb", "n", ""},    {true, "pa", "n", "n"},  // old password of another operator
        {true, "pb", "n1", "n2"},                          // the new passwords differ
        {false, "pb", "n", "n"},                           // nobody picked
    };
    const auto before = rows();
    for (const Case& c : cases) {
        boxes.clear();
        {
            const QSignalBlocker block(operatorBox());
            operatorBox()->setCurrentIndex(-1);
        }
        if (c.pickBob) pick(QStringLiteral("bob"));
        modify(QString::fromUtf8(c.old), QString::fromUtf8(c.fresh), QString::fromUtf8(c.again));
        ASSERT_EQ(boxes.boxes().size(), 1u) << c.old << "/" << c.fresh << "/" << c.again;
        EXPECT_EQ(boxes.boxes()[0].text, QStringLiteral("修改不成功？"));
        EXPECT_EQ(boxes.boxes()[0].title, QStringLiteral("提示"));
        EXPECT_EQ(boxes.boxes()[0].flags, 64);
        const auto after = rows();
        ASSERT_EQ(after.size(), before.size());
        for (size_t i = 0; i < after.size(); ++i) {
            EXPECT_EQ(after[i].hash, before[i].hash);
            EXPECT_EQ(after[i].advanced, before[i].advanced);
        }
    }
}

TEST_F(UserAdminTest, OldPasswordComparesTrimmed) {
    open();
    click("modifyRadio");
    pick(QStringLiteral("bob"));
    modify(QStringLiteral(" pb "), QStringLiteral("nb"), QStringLiteral("nb"));
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_TRUE(login::verifyPassword(QStringLiteral("nb"), rows()[1].hash));
}

TEST_F(UserAdminTest, OrdinaryOperatorChangesOnlyTheirOwnPasswordAndKeepsTheirLevel) {
    logInAs(QStringLiteral("bob"), 0);
    open();
    click("modifyRadio");
    pick(QStringLiteral("alice"));
    modify(QStringLiteral("pa"), QStringLiteral("hacked"), QStringLiteral("hacked"));
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, QStringLiteral("普通用户没有使用此功能的权限!"));
    EXPECT_EQ(boxes.boxes()[0].flags, 0);
    EXPECT_EQ(boxes.boxes()[0].title, QString());
    EXPECT_TRUE(login::verifyPassword(QStringLiteral("pa"), rows()[0].hash));
    boxes.clear();

    pick(QStringLiteral("bob"));
    check("ordinaryCheck")->setChecked(false);  // the group is hidden; even so
    check("advancedCheck")->setChecked(true);
    modify(QStringLiteral("pb"), QStringLiteral("mine"), QStringLiteral("mine"));
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_TRUE(login::verifyPassword(QStringLiteral("mine"), rows()[1].hash));
    EXPECT_FALSE(rows()[1].advanced);
}

TEST_F(UserAdminTest, DeleteAsksAndRemoves) {
    open();
    click("modifyRadio");
    pick(QStringLiteral("bob"));
    boxes.answer(1);  // Cancel
    click("deleteButton");
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, QStringLiteral("你确认要删除吗？"));
    EXPECT_EQ(boxes.boxes()[0].title, QStringLiteral("提示"));
    EXPECT_EQ(boxes.boxes()[0].flags, 65);
    EXPECT_EQ(rows().size(), 2u);
    EXPECT_EQ(listed(), QStringList({"alice", "bob"}));

    boxes.clear();
    click("deleteButton");  // OK
    EXPECT_EQ(boxes.boxes().size(), 1u);
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows()[0].name, QStringLiteral("alice"));
    EXPECT_EQ(listed(), QStringList({"alice"}));
    EXPECT_EQ(operatorBox()->currentText(), QString());

    boxes.clear();
    click("deleteButton");  // empty box: nothing
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_EQ(rows().size(), 1u);
}

TEST_F(UserAdminTest, DeletingTheLoggedInOperatorIsAllowedAndThatLoginIsGone) {
    open();
    click("modifyRadio");
    pick(QStringLiteral("alice"));
    click("deleteButton");
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(program->currentOperator, QStringLiteral("alice"));
    EXPECT_FALSE(login::findOperator(program->table(store::kUserFile), QStringLiteral("alice")));
}

TEST_F(UserAdminTest, OrdinaryOperatorMayNotDelete) {
    logInAs(QStringLiteral("bob"), 0);
    open();
    click("modifyRadio");
    pick(QStringLiteral("bob"));
    click("deleteButton");
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, QStringLiteral("普通用户没有使用此功能的权限!"));
    EXPECT_EQ(boxes.boxes()[0].flags, 0);
    EXPECT_EQ(rows().size(), 2u);
}

TEST_F(UserAdminTest, AnAdvancedOperatorResetsAnothersPasswordOrLevelWithoutTheOldPassword) {
    open();
    click("modifyRadio");
    // A new password, the old-password box left empty.
    pick(QStringLiteral("bob"));
    modify(QString(), QStringLiteral("neu"), QStringLiteral("neu"));
    EXPECT_TRUE(boxes.boxes().empty());
    ASSERT_EQ(rows().size(), 2u);
    EXPECT_TRUE(login::verifyPassword(QStringLiteral("neu"), rows()[1].hash));
    EXPECT_FALSE(rows()[1].advanced);
    // The level only: no password typed at all keeps the password.
    const QString hash = rows()[1].hash;
    pick(QStringLiteral("bob"));
    check("ordinaryCheck")->setChecked(false);
    check("advancedCheck")->setChecked(true);
    modify(QString(), QString(), QString());
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_TRUE(rows()[1].advanced);
    EXPECT_EQ(rows()[1].hash, hash);
    // One's own password still needs the old one.
    pick(QStringLiteral("alice"));
    modify(QString(), QStringLiteral("x"), QStringLiteral("x"));
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, QStringLiteral("修改不成功？"));
    EXPECT_TRUE(login::verifyPassword(QStringLiteral("pa"), rows()[0].hash));
}

TEST_F(UserAdminTest, AnOrdinaryOperatorCannotResetAnother) {
    logInAs(QStringLiteral("bob"), 0);
    open();
    click("modifyRadio");
    pick(QStringLiteral("alice"));
    const auto before = rows();
    modify(QString(), QStringLiteral("x"), QStringLiteral("x"));
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, login::UserAdminWindow::noRightMessage());
    EXPECT_EQ(rows()[0].hash, before[0].hash);
}

TEST_F(UserAdminTest, TheSuperUserChangesItsOwnPassword) {
    login::ensureSuperUser(program->registry(), run.data(QLatin1String(login::kSuperUserDefaultsFile)));
    const QString superUser =
        *program->registry().read(platform::RegistryRoot::CurrentUser, login::superUserNamePath());
    logInAs(superUser, 1);
    open();
    click("modifyRadio");
    ASSERT_FALSE(listed().isEmpty());
    EXPECT_EQ(listed().first(), superUser);
    EXPECT_EQ(listed().size(), 3);
    const QString shipped = platform::IniFile(run.data(QLatin1String(login::kSuperUserDefaultsFile)))
                                .read(QStringLiteral("SuperUser"), QStringLiteral("password"));
    // Wrong old password, then differing new ones: nothing changes.
    pick(superUser);
    modify(QStringLiteral("wrong"), QStringLiteral("n1"), QStringLiteral("n1"));
    pick(superUser);
    modify(shipped, QStringLiteral("n1"), QStringLiteral("n2"));
    EXPECT_EQ(boxes.boxes().size(), 2u);
    EXPECT_TRUE(login::superUserPasswordMatches(program->registry(), shipped));
    pick(superUser);
    modify(shipped, QStringLiteral("新密码"), QStringLiteral("新密码"));
    EXPECT_EQ(boxes.boxes().size(), 2u);
    EXPECT_TRUE(login::superUserPasswordMatches(program->registry(), QStringLiteral("新密码")));
    EXPECT_FALSE(login::superUserPasswordMatches(program->registry(), shipped));
    // Stored as a hash, and the operator table is untouched.
    const QString stored =
        *program->registry().read(platform::RegistryRoot::CurrentUser, login::superUserPasswordPath());
    EXPECT_TRUE(login::looksLikeHash(stored));
    EXPECT_EQ(rows().size(), 2u);
    // The SuperUser's entry cannot be deleted.
    pick(superUser);
    click("deleteButton");
    EXPECT_EQ(rows().size(), 2u);
}

TEST_F(UserAdminTest, OthersDoNotSeeTheSuperUserInTheList) {
    open();
    click("modifyRadio");
    EXPECT_EQ(listed(), (QStringList{QStringLiteral("alice"), QStringLiteral("bob")}));
}

TEST_F(UserAdminTest, ExitClosesAndReleasesTheTable) {
    open();
    EXPECT_TRUE(program->tableIsOpen(store::kUserFile));
    window->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<login::UserAdminWindow> w = window.release();
    QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("exitButton")), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(w);
    EXPECT_FALSE(program->tableIsOpen(store::kUserFile));
}

TEST_F(UserAdminTest, PermissionGroupFollowsAnOperatorChangeWhileOpen) {
    platform::IniFile ini(program->settingsFile());
    for (const char* key : {"gsmc", "gsdz", "gsdh1", "lxr"}) ini.write("jbxx", key, QStringLiteral("有"));
    app::MainWindow main(*program);
    main.show();
    main.openUserAdmin();
    auto* group = main.userAdminWindow()->findChild<QGroupBox*>(QStringLiteral("permissionGroup"));
    ASSERT_TRUE(group->isVisible());

    auto change = [&](const QString& name, const QString& password) {
        main.openOperatorWindow();
        login::OperatorWindow* ow = main.operatorWindow();
        ow->findChild<QComboBox*>(QStringLiteral("operatorBox"))->setEditText(name);
        ow->findChild<QLineEdit*>(QStringLiteral("passwordBox"))->setText(password);
        ow->confirm();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    change(QStringLiteral("bob"), QStringLiteral("pb"));
    EXPECT_FALSE(group->isVisible());
    change(QStringLiteral("alice"), QStringLiteral("pa"));
    EXPECT_TRUE(group->isVisible());
}

}  // namespace
