#include "app/login/login_window.h"

#include "app/login/greeting.h"
#include "app/login/operators.h"
#include "app/login/registry_values.h"
#include "platform/ui/message_box.h"
#include "program/company_info.h"
#include "program/guarded.h"
#include "store/tables.h"
#include "ui_login_window.h"

#include <QCloseEvent>
#include <QFileInfo>

namespace login {

LoginWindow::LoginWindow(app::Program& program, const QDateTime& now, QWidget* parent)
    : QWidget(parent), program_(program), ui_(new Ui::LoginWindow) {
    ui_->setupUi(this);
    move(50, 50);
    ui_->noticeLabel->setText(noticeText());

    ensureSuperUser(program_.registry(), program_.dataFile(QLatin1String(kSuperUserDefaultsFile)));
    ui_->companyLabel->setTextFormat(Qt::PlainText);  // the name from the settings file, as it is
    ui_->companyLabel->setText(companyText());

    users_ = std::make_unique<app::TableUse>(program_, store::kUserFile);
    // The typed text is the name: no inline completion with a longer name.
    ui_->nameBox->setCompleter(nullptr);
    app::runGuarded(program_, this, [this] { ui_->nameBox->addItems(operatorNames(users_->table())); });
    ui_->nameBox->setEditText(lastUserValue(program_.registry()));
    ui_->passwordBox->setFocus();

    ui_->greetingLabel->setText(greetingText(now));
    ui_->titleLabel->setText(program_.programTitle);

    connect(ui_->confirmButton, &QPushButton::clicked, this,
            app::guarded(program_, this, [this] { check(); }));
    connect(ui_->passwordBox, &QLineEdit::returnPressed, this,
            app::guarded(program_, this, [this] { check(); }));
    connect(ui_->exitButton, &QPushButton::clicked, this, [this] { program_.endProgram(); });
}

LoginWindow::~LoginWindow() = default;

QString LoginWindow::noticeText() { return QStringLiteral("请输入用户名和密码"); }

QString LoginWindow::companyText() const {
    const QString file = program_.settingsFile();
    if (QFileInfo::exists(file)) {
        const QString name = app::readCompanyInfo(file)[app::CompanyInfo::Name];
        if (!name.isEmpty()) return name;
    }
    return QStringLiteral("？？？？...");
}

void LoginWindow::check() {
    const QString name = ui_->nameBox->currentText();
    const QString password = ui_->passwordBox->text();

    if (isSuperUserName(program_.registry(), name)) {
        if (superUserPasswordMatches(program_.registry(), password))
            succeed(app::OperatorLevel::Advanced);
        else
            platform::messageBox(QStringLiteral("登录密码错误？"), platform::box::Stop,
                                 QStringLiteral("提示"), this);
        return;
    }

    const auto record = findOperator(users_->table(), name);
    if (!record) return;
    if (operatorPasswordMatches(*record, password)) {
        setLastUserValue(program_.registry(), name);
        succeed(record->advanced ? app::OperatorLevel::Advanced : app::OperatorLevel::Ordinary);
    } else {
        wrongTablePassword();
    }
}

void LoginWindow::wrongTablePassword() {
    ++program_.loginFailures;
    if (program_.loginFailures >= 3) {
        platform::messageBox(QStringLiteral("密码错误三次了，退出程序后请重新登陆。"),
                             platform::box::Question, QStringLiteral("提示"), this);
        program_.endProgram();
        return;
    }
    platform::messageBox(QStringLiteral("密码错误！请重新输入密码。"), platform::box::Stop,
                         QStringLiteral("警告"), this);
    ui_->passwordBox->setFocus();
    ui_->passwordBox->clear();
}

void LoginWindow::succeed(app::OperatorLevel level) {
    program_.setOperatorLevel(level);
    program_.currentOperator = ui_->nameBox->currentText();
    succeeded_ = true;
    users_->release();
    close();
    emit loggedIn();
}

void LoginWindow::closeEvent(QCloseEvent* event) {
    if (!succeeded_) program_.endProgram();
    event->accept();
}

}  // namespace login
