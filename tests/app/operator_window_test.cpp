#include "app/login/operator_window.h"

#include "app/login/registry_values.h"
#include "app/main_window.h"
#include "platform/core/ini_file.h"
#include "tests/app/app_fixture.h"
#include "tests/support/typing.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

using apptest::AppTest;

class OperatorWindowTest : public AppTest {
protected:
    OperatorWindowTest() {
        addOperator(QStringLiteral("alice"), QStringLiteral("pa"), true);
        addOperator(QStringLiteral(" bob "), QStringLiteral(" pb "), false);
        addOperator(QStringLiteral("carol"), QStringLiteral("pc"), true);
        program->currentOperator = QStringLiteral("alice");
        program->setOperatorLevel(app::OperatorLevel::Advanced);
        platform::IniFile ini(program->settingsFile());
        for (const char* key : {"gsmc", "gsdz", "gsdh1", "lxr"}) ini.write("jbxx", key, QStringLiteral("有"));
        main = std::make_unique<app::MainWindow>(*program);
        QObject::connect(
            main.get(), &app::MainWindow::operatorLevelChanged, &form,
            [this](app::OperatorLevel level) { form.setEnabled(level == app::OperatorLevel::Advanced); });
        main->show();
    }
    login::OperatorWindow* openWindow() {
        main->findChild<QAction*>(QStringLiteral("loginAction"))->trigger();
        return main->operatorWindow();
    }
    void confirm(login::OperatorWindow* w, const QString& name, const QString& password) {
        w->findChild<QComboBox*>(QStringLiteral("operatorBox"))->setEditText(name);
        w->findChild<QLineEdit*>(QStringLiteral("passwordBox"))->setText(password);
        QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("confirmButton")), Qt::LeftButton);
    }

    QPushButton form;  // stands for the customer form's buttons
    std::unique_ptr<app::MainWindow> main;
};

TEST_F(OperatorWindowTest, ATypedNameIsNotCompletedToALongerListedName) {
    addOperator(QStringLiteral("carolina"), QStringLiteral("pl"), false);
    closeUserTable();
    login::OperatorWindow* w = openWindow();
    auto* box = w->findChild<QComboBox*>(QStringLiteral("operatorBox"));
    box->setEditText(QString());
    testsupport::typeText(box->lineEdit(), QStringLiteral("carol"));
    EXPECT_EQ(box->currentText(), QStringLiteral("carol"));
}

TEST_F(OperatorWindowTest, DesignedWindowListsOperators) {
    login::OperatorWindow* w = openWindow();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->size(), QSize(380, 250));
    EXPECT_EQ(w->palette().color(QPalette::Window), QColor(255, 255, 0));
    auto* box = w->findChild<QComboBox*>(QStringLiteral("operatorBox"));
    EXPECT_TRUE(box->isEditable());
    ASSERT_EQ(box->count(), 3);
    EXPECT_EQ(box->itemText(1), QStringLiteral(" bob "));
    EXPECT_EQ(box->currentIndex(), 0);
    EXPECT_EQ(box->currentText(), QStringLiteral("alice"));
    EXPECT_EQ(w->findChild<QPushButton*>(QStringLiteral("confirmButton"))->text(), QStringLiteral("&E.确认"));
    EXPECT_EQ(w->findChild<QPushButton*>(QStringLiteral("cancelButton"))->text(), QStringLiteral("&X.放弃"));
}

TEST_F(OperatorWindowTest, ChangeToOrdinaryDisablesAndToAdvancedEnables) {
    login::OperatorWindow* w = openWindow();
    confirm(w, QStringLiteral("bob"), QStringLiteral("pb"));
    EXPECT_EQ(program->currentOperator, QStringLiteral(" bob "));  // as stored
    EXPECT_EQ(program->operatorLevel(), app::OperatorLevel::Ordinary);
    EXPECT_EQ(main->statusText(1), QStringLiteral(" bob "));
    EXPECT_EQ(login::lastUserValue(program->registry()), QStringLiteral("bob"));
    EXPECT_FALSE(form.isEnabled());
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(main->windowTitle(), QStringLiteral("Dorvane管理V2.31版"));

    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(main->operatorWindow());
    w = openWindow();
    confirm(w, QStringLiteral("carol"), QStringLiteral("pc"));
    EXPECT_EQ(program->currentOperator, QStringLiteral("carol"));
    EXPECT_EQ(program->operatorLevel(), app::OperatorLevel::Advanced);
    EXPECT_TRUE(form.isEnabled());
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(OperatorWindowTest, CancelReappliesTheUnchangedLevel) {
    login::OperatorWindow* w = openWindow();
    form.setEnabled(false);  // out of step on purpose
    QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("cancelButton")), Qt::LeftButton);
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(form.isEnabled());
    EXPECT_EQ(program->currentOperator, QStringLiteral("alice"));

    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    w = openWindow();
    form.setEnabled(false);
    w->close();  // the close box does the same
    EXPECT_TRUE(form.isEnabled());
}

TEST_F(OperatorWindowTest, SuperUserAndUnknownNamesAreNotRecognised) {
    login::OperatorWindow* w = openWindow();
    confirm(w, QStringLiteral("rootadmin"), QStringLiteral("41352"));
    confirm(w, QStringLiteral("nobody"), QStringLiteral("pa"));
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->wrongPasswords(), 0);
    EXPECT_EQ(program->currentOperator, QStringLiteral("alice"));
}

TEST_F(OperatorWindowTest, EnterInThePasswordBoxConfirms) {
    login::OperatorWindow* w = openWindow();
    w->findChild<QComboBox*>(QStringLiteral("operatorBox"))->setEditText(QStringLiteral("bob"));
    auto* pw = w->findChild<QLineEdit*>(QStringLiteral("passwordBox"));
    pw->setText(QStringLiteral("pb"));
    QTest::keyClick(pw, Qt::Key_Return);
    EXPECT_EQ(program->operatorLevel(), app::OperatorLevel::Ordinary);
}

TEST_F(OperatorWindowTest, ThirdWrongPasswordClosesWithoutChange) {
    login::OperatorWindow* w = openWindow();
    confirm(w, QStringLiteral("bob"), QStringLiteral("pa"));
    EXPECT_EQ(w->findChild<QLineEdit*>(QStringLiteral("passwordBox"))->text(), QString());
    confirm(w, QStringLiteral("carol"), QStringLiteral("pa"));
    EXPECT_TRUE(w->isVisible());
    form.setEnabled(false);
    confirm(w, QStringLiteral("bob"), QStringLiteral("pc"));
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(program->currentOperator, QStringLiteral("alice"));
    EXPECT_EQ(program->operatorLevel(), app::OperatorLevel::Advanced);
    EXPECT_EQ(main->statusText(1), QStringLiteral("alice"));
    EXPECT_TRUE(form.isEnabled());  // re-applied on closing
    EXPECT_EQ(program->endRequests(), 0);

    const auto& b = boxes.boxes();
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(b[0].text, QStringLiteral("密码错误！请重新输入密码。"));
    EXPECT_EQ(b[0].title, QStringLiteral("警告"));
    EXPECT_EQ(b[0].flags, 16);
    EXPECT_EQ(b[2].text, QStringLiteral("密码错误三次了，你无权改变操作员。"));
    EXPECT_EQ(b[2].title, QStringLiteral("提示"));
    EXPECT_EQ(b[2].flags, 32);

    // A new window starts counting from 0 again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    w = openWindow();
    EXPECT_EQ(w->wrongPasswords(), 0);
    confirm(w, QStringLiteral("bob"), QStringLiteral("pb"));
    EXPECT_EQ(program->operatorLevel(), app::OperatorLevel::Ordinary);
}

TEST_F(OperatorWindowTest, EmptyTableListsNothingAndConfirmsNothing) {
    main.reset();
    program->table(store::kUserFile).clear();
    closeUserTable();
    main = std::make_unique<app::MainWindow>(*program);
    login::OperatorWindow* w = openWindow();
    EXPECT_EQ(w->findChild<QComboBox*>(QStringLiteral("operatorBox"))->count(), 0);
    confirm(w, QStringLiteral("alice"), QStringLiteral("pa"));
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_EQ(program->currentOperator, QStringLiteral("alice"));
}

TEST_F(OperatorWindowTest, TheMainWindowKeepsItsOperatorTableOpen) {
    login::OperatorWindow* w = openWindow();
    w->close();
    EXPECT_TRUE(program->tableIsOpen(store::kUserFile));
}

}  // namespace
