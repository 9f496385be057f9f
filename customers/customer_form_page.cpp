#include "customers/customer_form_page.h"

#include "app/program.h"
#include "customers/customer_steps.h"
#include "customers/photo_box.h"
#include "customers/photo_file.h"
#include "customers/photo_frame_window.h"
#include "platform/message_box.h"
#include "platform/pinyin.h"
#include "regions/region_levels.h"
#include "regions/region_model.h"
#include "regions/region_tree.h"
#include "store/tables.h"
#include "ui_customer_form_page.h"

#include <QCoreApplication>
#include <QMenu>

namespace customers {

namespace f = store::customer;

namespace {

const QString kPromptTitle = QStringLiteral("提示");
const QString kAskTitle = QStringLiteral("询问");

}  // namespace

CustomerFormPage::CustomerFormPage(app::Program& program, regions::RegionTree& tree,
                                   QWidget* parent)
    : QWidget(parent), program_(program), tree_(tree), ui_(std::make_unique<Ui::CustomerFormPage>()) {
    ui_->setupUi(this);
    ui_->photoBox->applyPhotoStyle(PhotoStyle::formPage());

    photoMenu_ = new QMenu(QStringLiteral("弹出菜单"), this);
    photoMenu_->addAction(QStringLiteral("相片属性"), this, &CustomerFormPage::openPhotoFrameWindow);

    connect(ui_->nameEdit, &QLineEdit::textChanged, this, &CustomerFormPage::MakeShortCode);
    connect(ui_->regionBox->lineEdit(), &QLineEdit::textEdited, this,
            &CustomerFormPage::RegionAutoComplete);
    connect(ui_->regionBox, &RegionComboBox::aboutToShowPopup, this,
            [this] { FillRegionList(checkedFilterLevel()); });

    const std::pair<QRadioButton*, int> filters[] = {
        {ui_->allRadio, 0},    {ui_->level1Radio, 1}, {ui_->level2Radio, 2},
        {ui_->level3Radio, 3}, {ui_->level4Radio, 4}, {ui_->level5Radio, 5},
    };
    for (const auto& [radio, level] : filters)
        connect(radio, &QRadioButton::clicked, this, [this, level = level] { FillRegionList(level); });

    connect(ui_->continueButton, &QPushButton::clicked, this, &CustomerFormPage::continueEntry);
    connect(ui_->saveButton, &QPushButton::clicked, this, &CustomerFormPage::save);
    connect(ui_->previousButton, &QPushButton::clicked, this, &CustomerFormPage::showPrevious);
    connect(ui_->nextButton, &QPushButton::clicked, this, &CustomerFormPage::showNext);
    connect(ui_->modifyButton, &QPushButton::clicked, this, &CustomerFormPage::modify);
    connect(ui_->deleteButton, &QPushButton::clicked, this, &CustomerFormPage::deleteCustomer);
    connect(ui_->queryButton, &QPushButton::clicked, this, &CustomerFormPage::query);
    connect(ui_->printButton, &QPushButton::clicked, this, &CustomerFormPage::print);
    connect(ui_->exitButton, &QPushButton::clicked, this, &CustomerFormPage::exitProgram);
    connect(ui_->addPhotoButton, &QPushButton::clicked, this, &CustomerFormPage::addPhoto);
    connect(ui_->clearPhotoButton, &QPushButton::clicked, this, &CustomerFormPage::clearPhoto);
    connect(ui_->photoBox, &QWidget::customContextMenuRequested, this,
            &CustomerFormPage::popUpPhotoMenu);
}

CustomerFormPage::~CustomerFormPage() = default;

PhotoBox* CustomerFormPage::photoBox() const { return ui_->photoBox; }
PhotoFrameWindow* CustomerFormPage::photoFrameWindow() const { return frameWindow_.data(); }
QComboBox* CustomerFormPage::regionBox() const { return ui_->regionBox; }
QLineEdit* CustomerFormPage::nameBox() const { return ui_->nameEdit; }

// --- States ---------------------------------------------------------------------

void CustomerFormPage::applyOperatorLevel(int level) {
    const bool on = level != 0;
    for (QPushButton* b : {ui_->continueButton, ui_->saveButton, ui_->previousButton,
                           ui_->nextButton, ui_->modifyButton, ui_->deleteButton, ui_->exitButton,
                           ui_->printButton, ui_->queryButton})
        b->setEnabled(on);
}

void CustomerFormPage::checkAllLevelsFilter() { ui_->allRadio->setChecked(true); }

void CustomerFormPage::setReadOnlyState() {
    setInputsEnabled(false);
    ui_->saveButton->setEnabled(false);
    ui_->modifyButton->setEnabled(false);
    ui_->deleteButton->setEnabled(false);
}

void CustomerFormPage::setInputsEnabled(bool on) {
    for (QWidget* w : std::initializer_list<QWidget*>{
             ui_->nameEdit, ui_->addressEdit, ui_->contactEdit, ui_->contactPhoneEdit,
             ui_->mobileEdit, ui_->phone1Edit, ui_->phone2Edit, ui_->faxEdit, ui_->webEdit,
             ui_->emailEdit, ui_->accountEdit, ui_->postCodeEdit, ui_->shortCodeEdit,
             ui_->remarksEdit, ui_->regionBox, ui_->photoBox, ui_->addPhotoButton,
             ui_->clearPhotoButton})
        w->setEnabled(on);
}

// --- The form and the table -------------------------------------------------------

store::Values CustomerFormPage::formValues() const {
    return {ui_->nameEdit->text(),     ui_->addressEdit->text(),      ui_->contactEdit->text(),
            ui_->contactPhoneEdit->text(), ui_->mobileEdit->text(),   ui_->phone1Edit->text(),
            ui_->phone2Edit->text(),   ui_->faxEdit->text(),          ui_->webEdit->text(),
            ui_->emailEdit->text(),    ui_->accountEdit->text(),      ui_->regionBox->currentText(),
            ui_->postCodeEdit->text(), ui_->shortCodeEdit->text(),    ui_->remarksEdit->toPlainText(),
            ui_->photoBox->photo()};
}

void CustomerFormPage::ShowCurrentCustomer() {
    const store::RecordStore& s = program_.store();
    // In field order: the name first, so the stored short code overwrites
    // the one the name's change computes.
    ui_->nameEdit->setText(s.readText(f::Name));
    ui_->addressEdit->setText(s.readText(f::Address));
    ui_->contactEdit->setText(s.readText(f::Contact));
    ui_->contactPhoneEdit->setText(s.readText(f::ContactPhone));
    ui_->mobileEdit->setText(s.readText(f::ContactMobile));
    ui_->phone1Edit->setText(s.readText(f::Phone1));
    ui_->phone2Edit->setText(s.readText(f::Phone2));
    ui_->faxEdit->setText(s.readText(f::Fax));
    ui_->webEdit->setText(s.readText(f::Web));
    ui_->emailEdit->setText(s.readText(f::Email));
    ui_->accountEdit->setText(s.readText(f::Account));
    ui_->regionBox->setEditText(s.readText(f::Region));
    ui_->postCodeEdit->setText(s.readText(f::PostCode));
    ui_->shortCodeEdit->setText(s.readText(f::ShortCode));
    ui_->remarksEdit->setPlainText(s.readText(f::Remarks));
    ui_->photoBox->setPhoto(s.read(f::Photo).toByteArray());
}

void CustomerFormPage::ClearCustomerForm() {
    for (QLineEdit* e : {ui_->nameEdit, ui_->addressEdit, ui_->contactEdit, ui_->contactPhoneEdit,
                         ui_->mobileEdit, ui_->phone1Edit, ui_->phone2Edit, ui_->faxEdit,
                         ui_->webEdit, ui_->emailEdit, ui_->accountEdit, ui_->postCodeEdit,
                         ui_->shortCodeEdit})
        e->clear();
    ui_->remarksEdit->clear();
    ui_->regionBox->setEditText(QString());
    ui_->photoBox->clearPhoto();
}

void CustomerFormPage::MakeShortCode() {
    ui_->shortCodeEdit->setText(platform::pinyin::initialsOf(ui_->nameEdit->text()));
}

void CustomerFormPage::AttachCustomerToTree() {
    tree_.attachCustomer(ui_->nameEdit->text(), ui_->regionBox->currentText());
}

// --- Region box -------------------------------------------------------------------

int CustomerFormPage::checkedFilterLevel() const {
    const QRadioButton* radios[] = {ui_->allRadio,    ui_->level1Radio, ui_->level2Radio,
                                    ui_->level3Radio, ui_->level4Radio, ui_->level5Radio};
    for (int level = 0; level <= regions::kLevelCount; ++level)
        if (radios[level]->isChecked()) return level;
    return 0;
}

void CustomerFormPage::FillRegionList(int level) {
    QComboBox* box = ui_->regionBox;
    const QString text = box->currentText();
    box->clear();
    box->addItems(regions::regionNames(program_, level));
    box->setCurrentIndex(-1);
    box->setEditText(text);
}

void CustomerFormPage::RegionAutoComplete() {
    if (program_.selectTable(store::kRegionFile)) program_.store().first();
    QComboBox* box = ui_->regionBox;
    for (int i = 0; i < box->count(); ++i) {
        const QString item = box->itemText(i);
        if (platform::pinyin::lettersMatch(box->currentText(), item)) box->setEditText(item);
    }
}

void CustomerFormPage::addRegionName(const QString& name) {
    QComboBox* box = ui_->regionBox;
    const QString text = box->currentText();
    const int index = box->currentIndex();
    box->addItem(name);
    box->setCurrentIndex(index);
    box->setEditText(text);
}

void CustomerFormPage::removeRegionName(const QString& name) {
    QComboBox* box = ui_->regionBox;
    const QString text = box->currentText();
    for (int i = box->count() - 1; i >= 0; --i)
        if (box->itemText(i) == name) box->removeItem(i);
    box->setCurrentIndex(-1);
    box->setEditText(text);
}

// --- Buttons ------------------------------------------------------------------------

void CustomerFormPage::showPickedCustomer() {
    ShowCurrentCustomer();
    ui_->modifyButton->setEnabled(true);
    ui_->deleteButton->setEnabled(true);
    ui_->continueButton->setEnabled(true);
}

void CustomerFormPage::prepareNewCustomerEntry() {
    setInputsEnabled(true);
    ui_->nameEdit->setFocus();
}

void CustomerFormPage::continueEntry() {
    setInputsEnabled(true);
    ClearCustomerForm();
    ui_->nameEdit->setFocus();
    ui_->saveButton->setEnabled(true);
    ui_->modifyButton->setEnabled(true);
    ui_->deleteButton->setEnabled(false);
    ui_->continueButton->setEnabled(false);
}

void CustomerFormPage::save() {
    program_.selectTable(store::kCustomerFile);
    if (ui_->nameEdit->text().isEmpty() || ui_->regionBox->currentText().isEmpty()) {
        platform::messageBox(QStringLiteral("信息不完,你至少应该保证客户名称和地区内有内容？"),
                             platform::box::Information, kPromptTitle, this);
        ui_->nameEdit->setFocus();
        return;
    }
    program_.store().append(formValues());
    AttachCustomerToTree();
    ClearCustomerForm();
    ui_->nameEdit->setFocus();
}

void CustomerFormPage::showStep(bool onRecord) {
    ui_->modifyButton->setEnabled(true);
    ui_->deleteButton->setEnabled(true);
    if (onRecord) ShowCurrentCustomer();
}

void CustomerFormPage::showPrevious() {
    program_.selectTable(store::kCustomerFile);
    ui_->nextButton->setEnabled(true);
    const Step step = stepBack(program_.store());
    if (step.atBoundary) ui_->previousButton->setEnabled(false);
    showStep(step.onRecord);
}

void CustomerFormPage::showNext() {
    program_.selectTable(store::kCustomerFile);
    ui_->previousButton->setEnabled(true);
    const Step step = stepForward(program_.store());
    if (step.atBoundary) ui_->nextButton->setEnabled(false);
    showStep(step.onRecord);
}

void CustomerFormPage::modify() {
    if (ui_->nameEdit->text().isEmpty() || ui_->regionBox->currentText().isEmpty()) {
        platform::messageBox(QStringLiteral("没有要修改的信息？"), platform::box::Question,
                             kPromptTitle, this);
        return;
    }
    if (platform::messageBox(QStringLiteral("你确认要修改吗？"), platform::box::InformationOkCancel,
                             kAskTitle, this) != 0)
        return;
    program_.selectTable(store::kCustomerFile);
    program_.store().modify(formValues());
    ClearCustomerForm();
    ui_->modifyButton->setEnabled(false);
    ui_->deleteButton->setEnabled(false);
}

void CustomerFormPage::deleteCustomer() {
    if (ui_->nameEdit->text().isEmpty() || ui_->regionBox->currentText().isEmpty()) {
        platform::messageBox(QStringLiteral("没有要删除的内容？"), platform::box::Question,
                             kPromptTitle, this);
        return;
    }
    if (platform::messageBox(QStringLiteral("你确认要删除信息吗？"),
                             platform::box::InformationOkCancel, kAskTitle, this) != 0)
        return;
    program_.selectTable(store::kCustomerFile);
    store::RecordStore& s = program_.store();
    if (!s.atEnd()) {
        s.markDeleted();
        s.purge();
    }
    tree_.deleteCurrentItem();
    ClearCustomerForm();
    ui_->modifyButton->setEnabled(false);
    ui_->deleteButton->setEnabled(false);
}

void CustomerFormPage::query() {
    if (program_.selectTable(store::kCustomerFile)) {
        store::RecordStore& s = program_.store();
        const QString code = regions::trimBlanks(ui_->shortCodeEdit->text());
        // The first customer with that code, in record order.
        const qsizetype at = s.readColumn(f::ShortCode).indexOf(code);
        if (at >= 0) {
            s.goTo(int(at) + 1);
            ShowCurrentCustomer();
        } else {
            s.goTo(0);
        }
    }
    ui_->modifyButton->setEnabled(true);
    ui_->deleteButton->setEnabled(true);
}

void CustomerFormPage::print() {
    if (printHandler_) printHandler_(formValues());
}

void CustomerFormPage::exitProgram() {
    if (exitHandler_) exitHandler_();
    else QCoreApplication::exit(0);
}

// --- Photo ------------------------------------------------------------------------------

void CustomerFormPage::addPhoto() {
    if (const auto bytes = choosePhoto(this)) ui_->photoBox->setPhoto(*bytes);
}

void CustomerFormPage::clearPhoto() { ui_->photoBox->clearPhoto(); }

void CustomerFormPage::popUpPhotoMenu(const QPoint& pos) {
    photoMenu_->popup(ui_->photoBox->mapToGlobal(pos));
}

void CustomerFormPage::openPhotoFrameWindow() {
    if (frameWindow_) frameWindow_->close();
    frameWindow_ = new PhotoFrameWindow(*ui_->photoBox, this);
    frameWindow_->setAttribute(Qt::WA_DeleteOnClose);
    frameWindow_->setWindowModality(Qt::ApplicationModal);
    frameWindow_->show();
}

}  // namespace customers
