#include "customers/add_record_window.h"

#include "customers/customer_form_page.h"
#include "customers/customer_steps.h"
#include "customers/customer_writes.h"
#include "customers/photo_box.h"
#include "customers/photo_file.h"
#include "customers/photo_style.h"
#include "platform/core/text.h"
#include "platform/ui/look.h"
#include "platform/ui/message_box.h"
#include "program/guarded.h"
#include "store/tables.h"
#include "ui_add_record_window.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace customers {

namespace f = store::customer;

namespace {

const QString kPromptTitle = QStringLiteral("提示");
const QString kAskTitle = QStringLiteral("询问");

}  // namespace

AddRecordWindow::AddRecordWindow(app::Program& program, store::RecordKey customer, QWidget* parent)
    : QWidget(parent, Qt::Window),
      program_(program),
      ui_(std::make_unique<Ui::AddRecordWindow>()),
      model_(CustomerModel::of(program)) {
    ui_->setupUi(this);
    move(50, 50);
    ui_->图片框2->applyPhotoStyle(PhotoStyle::addRecordWindow());
    // The operator types the region: no list, no completion.
    ui_->组合框1->setCompleter(nullptr);

    applyOperatorLevel(program_.operatorLevel());
    if (customer > 0) {
        app::runGuarded(program_, this, [this, customer] {
            if (const std::optional<CustomerRecord> record = model_.read(customer)) display(*record);
        });
    }
    ui_->按钮5->setEnabled(false);
    ui_->按钮6->setEnabled(false);
    ui_->按钮2->setEnabled(false);
    setInputsEnabled(false);

    const auto guard = [this](auto action) { return app::guarded(program_, this, action); };
    connect(ui_->按钮1, &QPushButton::clicked, this, &AddRecordWindow::continueEntry);
    connect(ui_->按钮2, &QPushButton::clicked, this, guard([this] { save(); }));
    connect(ui_->按钮3, &QPushButton::clicked, this, guard([this] { showPrevious(); }));
    connect(ui_->按钮4, &QPushButton::clicked, this, guard([this] { showNext(); }));
    connect(ui_->按钮5, &QPushButton::clicked, this, guard([this] { modify(); }));
    connect(ui_->按钮6, &QPushButton::clicked, this, guard([this] { deleteCustomer(); }));
    connect(ui_->按钮9, &QPushButton::clicked, this, guard([this] { query(); }));
    // Enter in the short-code box runs 查 询 (while the button is on).
    connect(ui_->编辑框15, &QLineEdit::returnPressed, ui_->按钮9, &QPushButton::click);
    connect(ui_->按钮7, &QPushButton::clicked, this, &QWidget::close);
    connect(ui_->按钮8, &QPushButton::clicked, this, [this] { emit printRequested(windowValues()); });
    connect(ui_->按钮10, &QPushButton::clicked, this, &AddRecordWindow::addPhoto);
    connect(ui_->按钮11, &QPushButton::clicked, this, &AddRecordWindow::clearPhoto);
}

AddRecordWindow::~AddRecordWindow() = default;

AddRecordWindow* AddRecordWindow::open(app::Program& program, store::RecordKey customer, bool modal,
                                       QWidget* parent) {
    auto* w = new AddRecordWindow(program, customer, parent);
    w->setAttribute(Qt::WA_DeleteOnClose);
    if (modal) w->setWindowModality(Qt::ApplicationModal);
    w->show();
    w->raise();
    w->activateWindow();
    return w;
}

QLineEdit* AddRecordWindow::nameBox() const { return ui_->编辑框1; }
QComboBox* AddRecordWindow::regionBox() const { return ui_->组合框1; }
PhotoBox* AddRecordWindow::photoBox() const { return ui_->图片框2; }

// --- States -------------------------------------------------------------------------

void AddRecordWindow::applyOperatorLevel(app::OperatorLevel level) {
    const bool on = level == app::OperatorLevel::Advanced;
    for (QPushButton* b : {ui_->按钮1, ui_->按钮2, ui_->按钮3, ui_->按钮4, ui_->按钮5, ui_->按钮6, ui_->按钮7,
                           ui_->按钮8, ui_->按钮9})
        b->setEnabled(on);
}

std::vector<AddRecordWindow::TextBox> AddRecordWindow::textBoxes() const {
    return {{f::Name, ui_->编辑框1},         {f::Address, ui_->编辑框2},       {f::Contact, ui_->编辑框3},
            {f::ContactPhone, ui_->编辑框4}, {f::ContactMobile, ui_->编辑框5}, {f::Phone1, ui_->编辑框6},
            {f::Phone2, ui_->编辑框7},       {f::Fax, ui_->编辑框8},           {f::Web, ui_->编辑框9},
            {f::Email, ui_->编辑框13},       {f::PostCode, ui_->编辑框14},     {f::ShortCode, ui_->编辑框15}};
}

void AddRecordWindow::setInputsEnabled(bool on) {
    for (const TextBox& t : textBoxes()) t.box->setEnabled(on);
    for (QWidget* w :
         std::initializer_list<QWidget*>{ui_->编辑框16, ui_->组合框1, ui_->图片框2, ui_->按钮10, ui_->按钮11})
        w->setEnabled(on);
}

// --- The window and the table ------------------------------------------------------------

store::Values AddRecordWindow::windowValues(const QString& account) const {
    store::Values v(f::kFieldCount);
    for (const TextBox& t : textBoxes()) v[std::size_t(t.field - 1)] = t.box->text();
    v[f::Account - 1] = account;
    v[f::Region - 1] = ui_->组合框1->currentText();
    v[f::Remarks - 1] = ui_->编辑框16->toPlainText();
    v[f::Photo - 1] = ui_->图片框2->photo();
    return v;
}

void AddRecordWindow::fillFrom(const store::Values& v) {
    const auto text = [&](int field) { return v[std::size_t(field - 1)].toString(); };
    for (const TextBox& t : textBoxes()) platform::showValue(*t.box, text(t.field));
    platform::showValue(*ui_->组合框1, text(f::Region));
    ui_->编辑框16->setPlainText(text(f::Remarks));
    ui_->图片框2->setPhoto(v[f::Photo - 1].toByteArray());
}

void AddRecordWindow::display(const CustomerRecord& record) {
    fillFrom(record.values);
    shown_ = record;
    removedAt_ = 0;
    justSaved_.clear();
}

int AddRecordWindow::currentRecord() const {
    int record = 0;
    app::runGuarded(program_, nullptr, [&] { record = shown_ ? model_.recordOf(shown_->key) : 0; });
    return record;
}

void AddRecordWindow::ClearCustomerForm() {
    for (const TextBox& t : textBoxes()) t.box->clear();
    ui_->编辑框16->clear();
    ui_->组合框1->setEditText(QString());
    ui_->图片框2->clearPhoto();
}

bool AddRecordWindow::namedAndRegioned() const {
    return !ui_->编辑框1->text().isEmpty() && !ui_->组合框1->currentText().isEmpty();
}

bool AddRecordWindow::holdsCustomer() {
    // A customer table that cannot be used is told first, as by every button.
    model_.count();
    if (shown_) return true;
    platform::messageBox(CustomerFormPage::noCurrentCustomerText(), platform::box::Exclamation, kPromptTitle,
                         this);
    return false;
}

// --- Buttons -------------------------------------------------------------------------------

void AddRecordWindow::continueEntry() {
    justSaved_.clear();
    setInputsEnabled(true);
    ClearCustomerForm();
    ui_->编辑框1->setFocus();
    ui_->按钮2->setEnabled(true);
    ui_->按钮5->setEnabled(true);
    ui_->按钮6->setEnabled(false);
}

void AddRecordWindow::save() {
    if (!justSaved_.isEmpty() && boxesEmpty()) {
        emit customerSaved(justSaved_);
        return;
    }
    justSaved_.clear();
    if (!namedAndRegioned()) {
        platform::messageBox(QStringLiteral("信息不完,你至少应该保证客户名称和地区内有内容？"),
                             platform::box::Information, kPromptTitle, this);
        ui_->编辑框1->setFocus();
        return;
    }
    const QString name = ui_->编辑框1->text();
    shown_ = model_.add(windowValues());
    removedAt_ = 0;
    ClearCustomerForm();
    ui_->编辑框1->setFocus();
    justSaved_ = name;
    emit customersChanged();
    emit customerSaved(name);
}

bool AddRecordWindow::boxesEmpty() const {
    for (const QVariant& v : windowValues())
        if (v.typeId() == QMetaType::QByteArray ? !v.toByteArray().isEmpty() : !v.toString().isEmpty())
            return false;
    return true;
}

void AddRecordWindow::step(bool forward) {
    const int from = shown_ ? model_.recordOf(shown_->key) : removedAt_;
    const Step step = forward ? stepForward(from, model_.count()) : stepBack(from, model_.count());
    // Read first: a failing file leaves the window as it was.
    const std::optional<CustomerRecord> reached =
        step.onRecord() ? model_.atRecord(step.record) : std::nullopt;
    if (reached) display(*reached);
    ui_->按钮5->setEnabled(true);
    ui_->按钮6->setEnabled(true);
    (forward ? ui_->按钮3 : ui_->按钮4)->setEnabled(true);
    if (step.atBoundary) (forward ? ui_->按钮4 : ui_->按钮3)->setEnabled(false);
}

void AddRecordWindow::showPrevious() { step(false); }

void AddRecordWindow::showNext() { step(true); }

void AddRecordWindow::modify() {
    if (!namedAndRegioned()) {
        platform::messageBox(QStringLiteral("没有要修改的信息？"), platform::box::Question, kPromptTitle,
                             this);
        return;
    }
    if (!holdsCustomer()) return;
    if (platform::ask(QStringLiteral("你确认要修改吗？"), platform::box::InformationOkCancel, kAskTitle,
                      this) != platform::Answer::Ok)
        return;
    // The company account is not shown here: the one read stays.
    if (!modifyShownCustomer(model_, this, *shown_, windowValues(shown_->text(f::Account)))) return;
    ClearCustomerForm();
    ui_->按钮5->setEnabled(false);
    ui_->按钮6->setEnabled(false);
    emit customersChanged();
}

void AddRecordWindow::deleteCustomer() {
    if (!namedAndRegioned()) {
        platform::messageBox(QStringLiteral("没有要删除的内容？"), platform::box::Question, kPromptTitle,
                             this);
        return;
    }
    if (!holdsCustomer()) return;
    if (platform::ask(QStringLiteral("你确认要删除信息吗？"), platform::box::InformationOkCancel, kAskTitle,
                      this) != platform::Answer::Ok)
        return;
    const int place = model_.recordOf(shown_->key);
    if (!removeShownCustomer(model_, this, *shown_)) return;
    shown_.reset();
    removedAt_ = place > 0 && place <= model_.count() ? place : 0;
    ClearCustomerForm();
    ui_->按钮5->setEnabled(false);
    ui_->按钮6->setEnabled(false);
    emit customersChanged();
}

void AddRecordWindow::query() {
    const QString code = platform::trimBlanks(ui_->编辑框15->text());
    if (const std::optional<CustomerRecord> found = model_.findByShortCode(code)) display(*found);
    ui_->按钮5->setEnabled(true);
    ui_->按钮6->setEnabled(true);
}

// --- Photo -------------------------------------------------------------------------------------

void AddRecordWindow::addPhoto() {
    if (const auto bytes = choosePhoto(this)) ui_->图片框2->setPhoto(*bytes);
}

void AddRecordWindow::clearPhoto() { ui_->图片框2->clearPhoto(); }

}  // namespace customers
