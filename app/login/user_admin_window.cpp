#include "app/login/user_admin_window.h"

#include "app/login/operators.h"
#include "app/login/registry_values.h"
#include "platform/core/text.h"
#include "platform/ui/message_box.h"
#include "program/guarded.h"
#include "store/tables.h"
#include "ui_user_admin_window.h"

#include <QSignalBlocker>

namespace login {

UserAdminWindow::UserAdminWindow(app::Program& program, QWidget* parent)
    : QWidget(parent, Qt::Window), program_(program), ui_(new Ui::UserAdminWindow) {
    ui_->setupUi(this);
    move(50, 50);

    users_ = std::make_unique<app::TableUse>(program_, store::kUserFile);
    app::runGuarded(program_, this, [this] { users_->table(); });
    ui_->addRadio->setChecked(true);
    resize(313, 229);
    applyOperatorLevel(program_.operatorLevel());
    setLowerButtonsTop(136);
    ui_->oldPasswordLabel->hide();
    ui_->nameBox->show();
    ui_->operatorBox->hide();
    ui_->passwordPanel->hide();
    ui_->deleteButton->hide();

    connect(ui_->addRadio, &QRadioButton::clicked, this, &UserAdminWindow::addModePicked);
    connect(ui_->modifyRadio, &QRadioButton::clicked, this, &UserAdminWindow::modifyModePicked);
    const auto guard = [this](auto action) { return app::guarded(program_, this, action); };
    connect(ui_->operatorBox, &QComboBox::currentIndexChanged, this,
            guard([this](int index) { operatorPicked(index); }));
    connect(ui_->ordinaryCheck, &QCheckBox::clicked, this, &UserAdminWindow::ordinaryClicked);
    connect(ui_->advancedCheck, &QCheckBox::clicked, this, &UserAdminWindow::advancedClicked);
    connect(ui_->saveButton, &QPushButton::clicked, this, guard([this] { save(); }));
    connect(ui_->deleteButton, &QPushButton::clicked, this, guard([this] { remove(); }));
    connect(ui_->exitButton, &QPushButton::clicked, this, &QWidget::close);
}

UserAdminWindow::~UserAdminWindow() = default;

QString UserAdminWindow::noRightMessage() { return QStringLiteral("普通用户没有使用此功能的权限!"); }

void UserAdminWindow::applyOperatorLevel(app::OperatorLevel level) {
    ui_->permissionGroup->setVisible(level == app::OperatorLevel::Advanced);
}

void UserAdminWindow::setLowerButtonsTop(int top) {
    ui_->saveButton->move(ui_->saveButton->x(), top);
    ui_->exitButton->move(ui_->exitButton->x(), top);
}

void UserAdminWindow::addModePicked() {
    resize(width(), 205);
    ui_->permissionGroup->setVisible(program_.isAdvancedOperator());
    ui_->oldPasswordLabel->hide();
    ui_->saveButton->move(ui_->saveButton->x(), 136);
    ui_->saveButton->setText(QStringLiteral("保存"));
    ui_->exitButton->move(193, 136);
    ui_->operatorBox->hide();
    ui_->nameBox->show();
    ui_->passwordPanel->hide();
    ui_->deleteButton->hide();
}

void UserAdminWindow::modifyModePicked() {
    ui_->nameBox->hide();
    ui_->operatorBox->show();
    resize(295, 313);
    setLowerButtonsTop(242);
    ui_->deleteButton->move(ui_->deleteButton->x(), 242);
    ui_->saveButton->setText(QStringLiteral("修改"));
    ui_->oldPasswordLabel->show();
    ui_->passwordPanel->show();
    ui_->deleteButton->show();

    {
        const QSignalBlocker block(ui_->operatorBox);
        ui_->operatorBox->clear();
        ui_->operatorBox->setCurrentIndex(-1);
    }
    located_ = 0;
    app::runGuarded(program_, this, [this] { fillOperatorBox(); });
}

bool UserAdminWindow::superUserSession() const {
    return isSuperUserName(program_.registry(), program_.currentOperator);
}

void UserAdminWindow::fillOperatorBox() {
    const QStringList names = operatorNames(users_->table());
    const QSignalBlocker block(ui_->operatorBox);
    ui_->operatorBox->clear();
    // The SuperUser changes its own password here too; it heads the list.
    if (superUserSession()) ui_->operatorBox->addItem(program_.currentOperator, kSuperUserItem);
    ui_->operatorBox->addItems(names);
    ui_->operatorBox->setCurrentIndex(-1);
    located_ = 0;
}

bool UserAdminWindow::superUserPicked() const {
    return ui_->operatorBox->currentIndex() >= 0 && ui_->operatorBox->currentData().toInt() == kSuperUserItem;
}

void UserAdminWindow::operatorPicked(int index) {
    if (index < 0) return;
    if (ui_->operatorBox->itemData(index).toInt() == kSuperUserItem) {
        located_ = 0;
        return;
    }
    const auto record = findOperator(users_->table(), ui_->operatorBox->itemText(index), NameMatch::Exact);
    located_ = record ? record->recordNumber : 0;
    if (!record) return;
    ui_->advancedCheck->setChecked(record->advanced);
    ui_->advancedCheck->setEnabled(record->advanced);
    ui_->ordinaryCheck->setChecked(!record->advanced);
    ui_->ordinaryCheck->setEnabled(!record->advanced);
}

void UserAdminWindow::ordinaryClicked() { ui_->advancedCheck->setEnabled(!ui_->ordinaryCheck->isChecked()); }

void UserAdminWindow::advancedClicked() { ui_->ordinaryCheck->setEnabled(!ui_->advancedCheck->isChecked()); }

bool UserAdminWindow::advancedChosen() const {
    return ui_->advancedCheck->isChecked() && !ui_->ordinaryCheck->isChecked();
}

void UserAdminWindow::resetCheckBoxes() {
    for (QCheckBox* box : {ui_->ordinaryCheck, ui_->advancedCheck}) {
        box->setChecked(false);
        box->setEnabled(true);
    }
}

void UserAdminWindow::save() {
    if (ui_->addRadio->isChecked())
        addOperator();
    else if (ui_->modifyRadio->isChecked())
        modifyOperator();
}

void UserAdminWindow::addOperator() {
    const QString name = ui_->nameBox->text();
    const QString password = ui_->passwordBox->text();
    if (name.isEmpty() || password.isEmpty()) return;
    store::Table table = users_->table();
    if (findOperator(table, name)) {
        platform::messageBox(QStringLiteral("用户已经存在？"), platform::box::Information,
                             QStringLiteral("提示"), this);
        return;
    }
    // An ordinary operator adds ordinary operators only, whatever the boxes say.
    appendOperator(table, name, password, program_.isAdvancedOperator() && advancedChosen());
    ui_->nameBox->clear();
    ui_->passwordBox->clear();
    resetCheckBoxes();
    ui_->nameBox->setFocus();
}

void UserAdminWindow::modifyOperator() {
    const QString oldPassword = ui_->passwordBox->text();
    const QString newPassword = ui_->newPasswordBox->text();
    const QString checkPassword = ui_->checkPasswordBox->text();
    if (superUserPicked()) {
        modifySuperUser(oldPassword, newPassword, checkPassword);
        return;
    }
    if (located_ <= 0 || ui_->operatorBox->currentIndex() < 0) {
        modifyFailed();
        return;
    }
    store::Table table = users_->table();
    const auto record = findOperator(table, ui_->operatorBox->currentText(), NameMatch::Exact);
    if (!record || record->recordNumber != located_) {
        modifyFailed();
        return;
    }
    const bool advancedOperator = program_.isAdvancedOperator();
    const bool own = platform::trimBlanks(record->name) == platform::trimBlanks(program_.currentOperator);
    if (!advancedOperator && !own) {
        refuse();
        return;
    }
    // One's own password is changed with the old one; an advanced operator
    // resets another's password or level with the old-password box left
    // empty (an empty new password then keeps the password and changes the
    // level only). An old password that is typed must be the right one.
    const bool reset = advancedOperator && !own && oldPassword.isEmpty();
    const bool keepPassword = reset && newPassword.isEmpty() && checkPassword.isEmpty();
    if (!keepPassword && (newPassword.isEmpty() || newPassword != checkPassword)) {
        modifyFailed();
        return;
    }
    if (!reset && (oldPassword.isEmpty() || !operatorPasswordMatches(*record, oldPassword))) {
        modifyFailed();
        return;
    }
    // An ordinary operator's own level stays as stored.
    const bool level = advancedOperator ? advancedChosen() : record->advanced;
    if (keepPassword)
        setOperatorLevel(table, located_, level);
    else
        rewriteOperator(table, located_, record->name, checkPassword, level);
    modified();
}

void UserAdminWindow::modifySuperUser(const QString& oldPassword, const QString& newPassword,
                                      const QString& checkPassword) {
    if (oldPassword.isEmpty() || newPassword.isEmpty() || newPassword != checkPassword ||
        !superUserPasswordMatches(program_.registry(), oldPassword) ||
        !setSuperUserPassword(program_.registry(), newPassword)) {
        modifyFailed();
        return;
    }
    modified();
}

void UserAdminWindow::modified() {
    {
        const QSignalBlocker block(ui_->operatorBox);
        ui_->operatorBox->setCurrentIndex(-1);
    }
    located_ = 0;
    ui_->passwordBox->clear();
    ui_->newPasswordBox->clear();
    ui_->checkPasswordBox->clear();
    resetCheckBoxes();
    ui_->operatorBox->setFocus();
}

void UserAdminWindow::remove() {
    const QString chosen = platform::trimBlanks(ui_->operatorBox->currentText());
    if (ui_->operatorBox->currentIndex() < 0 || chosen.isEmpty() || superUserPicked()) return;
    if (!program_.isAdvancedOperator()) {
        refuse();
        return;
    }
    store::Table table = users_->table();
    for (int i = 1; i <= table.count(); ++i) {
        table.goTo(i);
        if (platform::trimBlanks(table.readText(store::user::Name)) != chosen) continue;
        if (platform::ask(QStringLiteral("你确认要删除吗？"), platform::box::InformationOkCancel,
                          QStringLiteral("提示"), this) != platform::Answer::Ok)
            continue;
        table.markDeleted();
        table.purge();
        const QSignalBlocker block(ui_->operatorBox);
        ui_->operatorBox->removeItem(ui_->operatorBox->currentIndex());
        ui_->operatorBox->setCurrentIndex(-1);
        located_ = 0;
        return;
    }
}

void UserAdminWindow::refuse() { platform::messageBox(noRightMessage(), platform::box::Ok, QString(), this); }

void UserAdminWindow::modifyFailed() {
    platform::messageBox(QStringLiteral("修改不成功？"), platform::box::Information, QStringLiteral("提示"),
                         this);
}

}  // namespace login
