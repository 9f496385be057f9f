#include "app/login/operator_window.h"

#include "app/login/operators.h"
#include "app/login/registry_values.h"
#include "platform/ui/message_box.h"
#include "program/guarded.h"
#include "store/tables.h"
#include "ui_operator_window.h"

#include <QCloseEvent>

namespace login {

OperatorWindow::OperatorWindow(app::Program& program, app::StatusWriter& status, QWidget* parent)
    : QWidget(parent, Qt::Window), program_(program), status_(status), ui_(new Ui::OperatorWindow) {
    ui_->setupUi(this);
    move(50, 50);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(255, 255, 0));
    setPalette(pal);
    setAutoFillBackground(true);

    users_ = std::make_unique<app::TableUse>(program_, store::kUserFile);
    // The typed text is the name: no inline completion with a longer name.
    ui_->operatorBox->setCompleter(nullptr);
    app::runGuarded(program_, this, [this] { ui_->operatorBox->addItems(operatorNames(users_->table())); });
    if (ui_->operatorBox->count() > 0) ui_->operatorBox->setCurrentIndex(0);

    connect(ui_->confirmButton, &QPushButton::clicked, this,
            app::guarded(program_, this, [this] { confirm(); }));
    connect(ui_->passwordBox, &QLineEdit::returnPressed, this,
            app::guarded(program_, this, [this] { confirm(); }));
    connect(ui_->cancelButton, &QPushButton::clicked, this, &QWidget::close);
}

OperatorWindow::~OperatorWindow() = default;

void OperatorWindow::confirm() {
    const QString typedName = ui_->operatorBox->currentText();
    const auto record = findOperator(users_->table(), typedName);
    if (!record) return;
    if (!operatorPasswordMatches(*record, ui_->passwordBox->text())) {
        wrongPassword();
        return;
    }
    program_.currentOperator = record->name;
    setLastUserValue(program_.registry(), typedName);
    program_.setOperatorLevel(record->advanced ? app::OperatorLevel::Advanced : app::OperatorLevel::Ordinary);
    status_.writeStatus(1, program_.currentOperator);
    close();
}

void OperatorWindow::wrongPassword() {
    ++wrongPasswords_;
    if (wrongPasswords_ >= 3) {
        platform::messageBox(QStringLiteral("密码错误三次了，你无权改变操作员。"), platform::box::Question,
                             QStringLiteral("提示"), this);
        close();
        return;
    }
    platform::messageBox(QStringLiteral("密码错误！请重新输入密码。"), platform::box::Stop,
                         QStringLiteral("警告"), this);
    ui_->passwordBox->setFocus();
    ui_->passwordBox->clear();
}

void OperatorWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    if (closed_) return;
    closed_ = true;
    users_->release();
    emit finished();
}

}  // namespace login
