#include "customers/customer_form_page.h"

#include "customers/customer_steps.h"
#include "customers/customer_writes.h"
#include "customers/photo_box.h"
#include "customers/photo_file.h"
#include "customers/photo_frame_window.h"
#include "platform/core/pinyin.h"
#include "platform/core/text.h"
#include "platform/ui/look.h"
#include "platform/ui/message_box.h"
#include "program/guarded.h"
#include "program/program.h"
#include "regions/region_levels.h"
#include "regions/region_model.h"
#include "store/tables.h"
#include "ui_customer_form_page.h"

#include <QMenu>

namespace customers {

namespace f = store::customer;

namespace {

const QString kPromptTitle = QStringLiteral("提示");
const QString kAskTitle = QStringLiteral("询问");

}  // namespace

QString CustomerFormPage::noCurrentCustomerText() {
    return QStringLiteral("没有当前客户：请先在区域树中选择客户，或用浏览、查询找到客户。");
}

CustomerFormPage::CustomerFormPage(app::Program& program, QWidget* parent)
    : QWidget(parent),
      program_(program),
      ui_(std::make_unique<Ui::CustomerFormPage>()),
      model_(CustomerModel::of(program)) {
    ui_->setupUi(this);
    ui_->图片框2->applyPhotoStyle(PhotoStyle::formPage());

    photoMenu_ = new QMenu(QStringLiteral("弹出菜单"), this);
    photoMenu_->addAction(QStringLiteral("相片属性"), this, &CustomerFormPage::openPhotoFrameWindow);

    connect(ui_->编辑框1, &QLineEdit::textChanged, this, &CustomerFormPage::MakeShortCode);
    connect(ui_->组合框1->lineEdit(), &QLineEdit::textEdited, this, &CustomerFormPage::RegionAutoComplete);
    const auto guard = [this](auto action) { return app::guarded(program_, this, action); };
    connect(ui_->组合框1, &RegionComboBox::aboutToShowPopup, this,
            guard([this] { FillRegionList(checkedFilterLevel()); }));

    const std::pair<QRadioButton*, int> filters[] = {
        {ui_->单选框1, 0}, {ui_->单选框2, 1}, {ui_->单选框3, 2},
        {ui_->单选框4, 3}, {ui_->单选框5, 4}, {ui_->单选框6, 5},
    };
    for (const auto& [radio, level] : filters)
        connect(radio, &QRadioButton::clicked, this, guard([this, level = level] { FillRegionList(level); }));

    connect(ui_->按钮1, &QPushButton::clicked, this, &CustomerFormPage::continueEntry);
    connect(ui_->按钮2, &QPushButton::clicked, this, guard([this] { save(); }));
    connect(ui_->按钮3, &QPushButton::clicked, this, guard([this] { showPrevious(); }));
    connect(ui_->按钮4, &QPushButton::clicked, this, guard([this] { showNext(); }));
    connect(ui_->按钮5, &QPushButton::clicked, this, guard([this] { modify(); }));
    connect(ui_->按钮6, &QPushButton::clicked, this, guard([this] { deleteCustomer(); }));
    connect(ui_->按钮9, &QPushButton::clicked, this, guard([this] { query(); }));
    // Enter in the short-code box runs 查 询 (while the button is on).
    connect(ui_->编辑框15, &QLineEdit::returnPressed, ui_->按钮9, &QPushButton::click);
    connect(ui_->按钮7, &QPushButton::clicked, this, &CustomerFormPage::exitRequested);
    // The print takes the values in the boxes, not the record read again.
    connect(ui_->按钮8, &QPushButton::clicked, this, [this] { emit printRequested(formValues()); });
    connect(ui_->超级按钮1, &QPushButton::clicked, this, &CustomerFormPage::addPhoto);
    connect(ui_->超级按钮2, &QPushButton::clicked, this, &CustomerFormPage::clearPhoto);
    connect(ui_->图片框2, &QWidget::customContextMenuRequested, this, &CustomerFormPage::popUpPhotoMenu);

    // The region box's list follows new and deleted regions, whoever made them.
    const regions::RegionModel& regions = regions::RegionModel::of(program_);
    connect(&regions, &regions::RegionModel::regionAdded, this,
            [this](store::RecordKey, const regions::RegionRecord& r) {
                if (regions::levelOfName(r.level) != 0) addRegionName(r.name);
            });
    connect(&regions, &regions::RegionModel::regionRemoved, this,
            [this](store::RecordKey, const regions::RegionRecord& r) { removeRegionName(r.name); });
    connect(&regions, &regions::RegionModel::regionsReloaded, this,
            app::guarded(program_, this, [this] { FillRegionList(checkedFilterLevel()); }));
}

CustomerFormPage::~CustomerFormPage() = default;

PhotoBox* CustomerFormPage::photoBox() const { return ui_->图片框2; }
PhotoFrameWindow* CustomerFormPage::photoFrameWindow() const { return frameWindow_.data(); }
QComboBox* CustomerFormPage::regionBox() const { return ui_->组合框1; }
QLineEdit* CustomerFormPage::nameBox() const { return ui_->编辑框1; }

// --- States ---------------------------------------------------------------------

void CustomerFormPage::applyOperatorLevel(app::OperatorLevel level) {
    const bool on = level == app::OperatorLevel::Advanced;
    for (QPushButton* b : {ui_->按钮1, ui_->按钮2, ui_->按钮3, ui_->按钮4, ui_->按钮5, ui_->按钮6, ui_->按钮7,
                           ui_->按钮8, ui_->按钮9})
        b->setEnabled(on);
}

void CustomerFormPage::startUp(app::OperatorLevel level) {
    // As at the program's start: no customer held (the data may be new).
    shown_.reset();
    stepFrom_ = 0;
    applyOperatorLevel(level);
    checkAllLevelsFilter();
    setReadOnlyState();
    app::runGuarded(program_, this, [this] { FillRegionList(0); });
    applyOperatorLevel(level);
}

void CustomerFormPage::checkAllLevelsFilter() { ui_->单选框1->setChecked(true); }

void CustomerFormPage::setReadOnlyState() {
    setInputsEnabled(false);
    ui_->按钮2->setEnabled(false);
    ui_->按钮5->setEnabled(false);
    ui_->按钮6->setEnabled(false);
}

std::vector<CustomerFormPage::TextBox> CustomerFormPage::textBoxes() const {
    return {{f::Name, ui_->编辑框1},         {f::Address, ui_->编辑框2},       {f::Contact, ui_->编辑框3},
            {f::ContactPhone, ui_->编辑框4}, {f::ContactMobile, ui_->编辑框5}, {f::Phone1, ui_->编辑框6},
            {f::Phone2, ui_->编辑框7},       {f::Fax, ui_->编辑框8},           {f::Web, ui_->编辑框9},
            {f::Email, ui_->编辑框13},       {f::Account, ui_->编辑框10},      {f::PostCode, ui_->编辑框14},
            {f::ShortCode, ui_->编辑框15}};
}

void CustomerFormPage::setInputsEnabled(bool on) {
    for (const TextBox& t : textBoxes()) t.box->setEnabled(on);
    for (QWidget* w : std::initializer_list<QWidget*>{ui_->编辑框16, ui_->组合框1, ui_->图片框2,
                                                      ui_->超级按钮1, ui_->超级按钮2})
        w->setEnabled(on);
}

// --- The form and the table -------------------------------------------------------

store::Values CustomerFormPage::formValues() const {
    store::Values values(f::kFieldCount);
    for (const TextBox& t : textBoxes()) values[std::size_t(t.field - 1)] = t.box->text();
    values[f::Region - 1] = ui_->组合框1->currentText();
    values[f::Remarks - 1] = remarksText();
    values[f::Photo - 1] = ui_->图片框2->photo();
    return values;
}

QString CustomerFormPage::remarksText() const {
    // The text box keeps its lines apart with plain line feeds. Stored
    // remarks may use CR LF or CR; while the lines are the ones shown, the
    // stored text is given back as it was, so a save changes no byte of it.
    const QString typed = ui_->编辑框16->toPlainText();
    QString shown = shownRemarks_;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown == typed ? shownRemarks_ : typed;
}

void CustomerFormPage::ShowCurrentCustomer() {
    if (!shown_) return;
    // Read before the form changes: a failing file leaves it as it was.
    const std::optional<CustomerRecord> now = model_.read(shown_->key);
    if (now) {
        display(*now);
        return;
    }
    stepFrom_ = 0;
    shown_.reset();
    ClearCustomerForm();
}

bool CustomerFormPage::showCustomer(store::RecordKey key) {
    const std::optional<CustomerRecord> record = model_.read(key);
    if (!record) return false;
    display(*record);
    return true;
}

void CustomerFormPage::display(const CustomerRecord& record) {
    const store::Values& v = record.values;
    const auto text = [&](int field) { return v[std::size_t(field - 1)].toString(); };
    // In field order: the name first, so the stored short code overwrites
    // the one the name's change computes.
    for (const TextBox& t : textBoxes()) platform::showValue(*t.box, text(t.field));
    platform::showValue(*ui_->组合框1, text(f::Region));
    shownRemarks_ = text(f::Remarks);
    ui_->编辑框16->setPlainText(shownRemarks_);
    ui_->图片框2->setPhoto(v[f::Photo - 1].toByteArray());
    shown_ = record;
    stepFrom_ = 0;
    justSaved_.clear();
}

void CustomerFormPage::ClearCustomerForm() {
    for (const TextBox& t : textBoxes()) t.box->clear();
    ui_->编辑框16->clear();
    shownRemarks_.clear();
    ui_->组合框1->setEditText(QString());
    ui_->图片框2->clearPhoto();
}

void CustomerFormPage::MakeShortCode() {
    ui_->编辑框15->setText(platform::pinyin::initialsOf(ui_->编辑框1->text()));
}

// --- Region box -------------------------------------------------------------------

int CustomerFormPage::checkedFilterLevel() const {
    const QRadioButton* radios[] = {ui_->单选框1, ui_->单选框2, ui_->单选框3,
                                    ui_->单选框4, ui_->单选框5, ui_->单选框6};
    for (int level = 0; level <= regions::kLevelCount; ++level)
        if (radios[level]->isChecked()) return level;
    return 0;
}

void CustomerFormPage::FillRegionList(int level) {
    QComboBox* box = ui_->组合框1;
    const QString text = box->currentText();
    box->clear();
    box->addItems(regions::regionNames(program_, level));
    box->setCurrentIndex(-1);
    box->setEditText(text);
}

void CustomerFormPage::RegionAutoComplete() {
    QComboBox* box = ui_->组合框1;
    for (int i = 0; i < box->count(); ++i) {
        const QString item = box->itemText(i);
        if (platform::pinyin::lettersMatch(box->currentText(), item)) box->setEditText(item);
    }
}

void CustomerFormPage::addRegionName(const QString& name) {
    QComboBox* box = ui_->组合框1;
    const QString text = box->currentText();
    const int index = box->currentIndex();
    box->addItem(name);
    box->setCurrentIndex(index);
    box->setEditText(text);
}

void CustomerFormPage::removeRegionName(const QString& name) {
    QComboBox* box = ui_->组合框1;
    const QString text = box->currentText();
    for (int i = box->count() - 1; i >= 0; --i)
        if (box->itemText(i) == name) box->removeItem(i);
    box->setCurrentIndex(-1);
    box->setEditText(text);
}

// --- Buttons ------------------------------------------------------------------------

void CustomerFormPage::showPickedCustomer(store::RecordKey key) {
    if (!showCustomer(key)) return;
    ui_->按钮5->setEnabled(true);
    ui_->按钮6->setEnabled(true);
    ui_->按钮1->setEnabled(true);
}

void CustomerFormPage::prepareNewCustomerEntry() {
    setInputsEnabled(true);
    ui_->编辑框1->setFocus();
}

void CustomerFormPage::continueEntry() {
    justSaved_.clear();
    setInputsEnabled(true);
    ClearCustomerForm();
    ui_->编辑框1->setFocus();
    ui_->按钮2->setEnabled(true);
    ui_->按钮5->setEnabled(true);
    ui_->按钮6->setEnabled(false);
    ui_->按钮1->setEnabled(false);
}

void CustomerFormPage::save() {
    if (!justSaved_.isEmpty() && formIsEmpty()) {
        emit customerSaved(justSaved_);
        return;
    }
    justSaved_.clear();
    if (ui_->编辑框1->text().isEmpty() || ui_->组合框1->currentText().isEmpty()) {
        platform::messageBox(QStringLiteral("信息不完,你至少应该保证客户名称和地区内有内容？"),
                             platform::box::Information, kPromptTitle, this);
        ui_->编辑框1->setFocus();
        return;
    }
    const QString name = ui_->编辑框1->text();
    shown_ = model_.add(formValues());
    stepFrom_ = 0;
    ClearCustomerForm();
    ui_->编辑框1->setFocus();
    justSaved_ = name;
    emit customerSaved(name);
}

bool CustomerFormPage::formIsEmpty() const {
    for (const QVariant& v : formValues())
        if (v.typeId() == QMetaType::QByteArray ? !v.toByteArray().isEmpty() : !v.toString().isEmpty())
            return false;
    return true;
}

int CustomerFormPage::stepOrigin() const {
    if (shown_) return model_.recordOf(shown_->key);
    return stepFrom_;
}

void CustomerFormPage::showStep(int record) {
    // Read first: a failing file leaves the buttons and the form as they were.
    const std::optional<CustomerRecord> reached = record > 0 ? model_.atRecord(record) : std::nullopt;
    ui_->按钮5->setEnabled(true);
    ui_->按钮6->setEnabled(true);
    if (reached) display(*reached);
}

void CustomerFormPage::showPrevious() {
    const Step step = stepBack(stepOrigin(), model_.count());
    showStep(step.record);
    ui_->按钮4->setEnabled(true);
    if (step.atBoundary) ui_->按钮3->setEnabled(false);
}

void CustomerFormPage::showNext() {
    const Step step = stepForward(stepOrigin(), model_.count());
    showStep(step.record);
    ui_->按钮3->setEnabled(true);
    if (step.atBoundary) ui_->按钮4->setEnabled(false);
}

bool CustomerFormPage::holdsCustomer() {
    // A customer table that cannot be used is told first, as by every button.
    model_.count();
    if (shown_) return true;
    platform::messageBox(noCurrentCustomerText(), platform::box::Exclamation, kPromptTitle, this);
    return false;
}

void CustomerFormPage::modify() {
    if (ui_->编辑框1->text().isEmpty() || ui_->组合框1->currentText().isEmpty()) {
        platform::messageBox(QStringLiteral("没有要修改的信息？"), platform::box::Question, kPromptTitle,
                             this);
        return;
    }
    if (!holdsCustomer()) return;
    if (platform::ask(QStringLiteral("你确认要修改吗？"), platform::box::InformationOkCancel, kAskTitle,
                      this) != platform::Answer::Ok)
        return;
    // The customer stays held (with its new values) for the steps; the form empties.
    if (!modifyShownCustomer(model_, this, *shown_, formValues())) return;
    ClearCustomerForm();
    ui_->按钮5->setEnabled(false);
    ui_->按钮6->setEnabled(false);
}

void CustomerFormPage::deleteCustomer() {
    if (ui_->编辑框1->text().isEmpty() || ui_->组合框1->currentText().isEmpty()) {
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
    ClearCustomerForm();
    shown_.reset();
    // The steps go on from where it was: the next customer is there now.
    stepFrom_ = place > 0 && place <= model_.count() ? place : 0;
    ui_->按钮5->setEnabled(false);
    ui_->按钮6->setEnabled(false);
}

void CustomerFormPage::query() {
    const QString code = platform::trimBlanks(ui_->编辑框15->text());
    // The first customer with that code, in record order; none found leaves
    // the customer shown as it was.
    if (const std::optional<CustomerRecord> found = model_.findByShortCode(code)) display(*found);
    ui_->按钮5->setEnabled(true);
    ui_->按钮6->setEnabled(true);
}

// --- Photo ------------------------------------------------------------------------------

void CustomerFormPage::addPhoto() {
    if (const auto bytes = choosePhoto(this)) ui_->图片框2->setPhoto(*bytes);
}

void CustomerFormPage::clearPhoto() { ui_->图片框2->clearPhoto(); }

void CustomerFormPage::popUpPhotoMenu(const QPoint& pos) {
    photoMenu_->popup(ui_->图片框2->mapToGlobal(pos));
}

void CustomerFormPage::openPhotoFrameWindow() {
    if (frameWindow_) frameWindow_->close();
    frameWindow_ = new PhotoFrameWindow(*ui_->图片框2, this);
    frameWindow_->setAttribute(Qt::WA_DeleteOnClose);
    frameWindow_->setWindowModality(Qt::ApplicationModal);
    frameWindow_->show();
}

}  // namespace customers
