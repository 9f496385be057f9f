#include "reports/browse_page.h"

#include "customers/customer_model.h"
#include "platform/ui/message_box.h"
#include "program/guarded.h"
#include "reports/data_files.h"
#include "reports/export_action.h"
#include "reports/grid_scale.h"
#include "reports/page_plan.h"
#include "reports/print_columns.h"
#include "reports/print_fit.h"
#include "reports/query_window.h"
#include "reports/report_grid.h"
#include "store/tables.h"
#include "ui_browse_page.h"

#include <QCheckBox>
#include <QEvent>
#include <QTabWidget>

namespace reports {

namespace {

// The four buttons under the grid are written in a brush script; where
// 华文行楷 is missing the Kai faces of the system come closest.
QFont scriptFont(const QFont& base) {
    QFont f = base;
    f.setFamilies({QStringLiteral("华文行楷"), QStringLiteral("STXingkai"), QStringLiteral("AR PL UKai CN"),
                   QStringLiteral("AR PL UKai TW"), base.family()});
    return f;
}

}  // namespace

BrowsePage::BrowsePage(app::Program& program, QWidget* parent)
    : QWidget(parent), program_(program), ui_(std::make_unique<Ui::BrowsePage>()) {
    ui_->setupUi(this);
    ui_->表格2->attachProgram(program_);
    hidePrintSettings();
    for (QPushButton* b : {ui_->超级按钮3, ui_->超级按钮9, ui_->超级按钮4, ui_->超级按钮5})
        b->setFont(scriptFont(b->font()));
    const auto guard = [this](auto action) { return app::guarded(program_, this, action); };
    // The grid follows the customers, whichever window changed them.
    customers::CustomerModel& model = customers::CustomerModel::of(program_);
    connect(&model, &customers::CustomerModel::customersChanged, this, guard([this] { followCustomers(); }));
    connect(ui_->超级按钮4, &QPushButton::clicked, this, guard([this] { openPrintSettings(); }));
    connect(ui_->选择框16, &QCheckBox::clicked, this, [this](bool on) { tickAllColumns(on); });
    connect(ui_->超级按钮6, &QPushButton::clicked, this, guard([this] { saveColumnChoice(); }));
    connect(ui_->超级按钮7, &QPushButton::clicked, this, guard([this] { previewGrid(); }));
    connect(ui_->超级按钮8, &QPushButton::clicked, this, guard([this] { closePrintSettings(); }));
    connect(ui_->超级按钮5, &QPushButton::clicked, this, &BrowsePage::backRequested);
    connect(ui_->超级按钮3, &QPushButton::clicked, this, guard([this] { openQuery(); }));
    connect(ui_->超级按钮9, &QPushButton::clicked, this, guard([this] { exportCustomers(); }));
    connect(ui_->超级按钮10, &QPushButton::clicked, this, guard([this] { exportPrintColumns(); }));
    connect(ui_->表格2, &ReportGrid::RowActivated, this, guard([this] { activateRow(); }));
    connect(ui_->表格2, &ReportGrid::rightButtonPressed, this, &BrowsePage::stepScale);
}

BrowsePage::~BrowsePage() = default;

ReportGrid* BrowsePage::grid() const { return ui_->表格2; }
QGroupBox* BrowsePage::printSettingsGroup() const { return ui_->分组框3; }
bool BrowsePage::printSettingsShown() const { return !ui_->分组框3->isHidden(); }

QCheckBox* BrowsePage::columnBox(int i) const {
    return i >= 1 && i <= kColumnBoxes ? findChild<QCheckBox*>(QStringLiteral("选择框%1").arg(i)) : nullptr;
}

QString BrowsePage::customerPath() const { return program_.dataFile(QLatin1String(store::kCustomerFile)); }

// --- Place ------------------------------------------------------------------------------

void BrowsePage::placeIn(QTabWidget* tabs) {
    tabs_ = tabs;
    if (parentWidget()) parentWidget()->installEventFilter(this);
    place();
}

void BrowsePage::place() {
    if (!tabs_ || !parentWidget()) return;
    move(-parentWidget()->mapTo(tabs_, QPoint(0, 0)));
}

bool BrowsePage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Move || event->type() == QEvent::Show))
        place();
    return QWidget::eventFilter(watched, event);
}

// --- The main window's calls ------------------------------------------------------------

void BrowsePage::enter() {
    queryRecords_.clear();
    ui_->表格2->setSourceFile(customerPath());
}

void BrowsePage::hidePrintSettings() {
    ui_->分组框3->hide();
    setGridHeight(kGridHeight);
}

void BrowsePage::showQueryResult(std::vector<store::RecordKey> customers) {
    queryRecords_ = std::move(customers);
    ui_->表格2->setSourceFile(program_.dataFile(QLatin1String(store::kQueryResultFile)));
}

void BrowsePage::refresh() { ui_->表格2->refreshSource(); }

void BrowsePage::followCustomers() {
    if (isDataFile(program_, ui_->表格2->SourceFile(), store::kCustomerFile)) refresh();
}

void BrowsePage::setGridHeight(int height) {
    QRect g = ui_->表格2->geometry();
    g.setHeight(height);
    ui_->表格2->setGeometry(g);
}

// --- Print settings ---------------------------------------------------------------------

void BrowsePage::openPrintSettings() {
    const store::Table customers = program_.table(store::kCustomerFile);
    QStringList names;
    for (int i = 1; i <= kColumnBoxes; ++i) names << customers.fieldName(i);
    ui_->分组框3->show();
    for (int i = 1; i <= kColumnBoxes; ++i) columnBox(i)->setText(names[i - 1]);
    setGridHeight(kGridHeightWithSettings);
    if (columnList_.empty())
        for (int i = 1; i <= kColumnBoxes; ++i) columnList_.push_back(columnBox(i));
}

void BrowsePage::tickAllColumns(bool on) {
    for (int i = 1; i <= kColumnBoxes; ++i) columnBox(i)->setChecked(on);
}

void BrowsePage::saveColumnChoice() {
    program_.table(store::kCustomerFile);
    // The grid lets go of the copy before it is written again.
    queryRecords_.clear();
    ui_->表格2->setSourceFile(customerPath());
    QStringList fields;
    for (QCheckBox* box : columnList_)
        if (box->isChecked()) fields << box->text();
    writePrintColumnCopy(program_, fields);
    ui_->表格2->setSourceFile(printColumnPath(program_));
    if (fields.isEmpty()) return;
    // The columns as wide as the ticked fields' values, within the width of
    // the list's paper: what is wider wraps in print.
    const PrintSettings settings = PrintSettings::listSheet();
    QSizeF paper = paperSizeMm(settings.paper());
    if (settings.landscape()) paper.transpose();
    const double room = (paper.width() - settings.leftMm() - settings.rightMm()) / kMmPerSheetPixel;
    ui_->表格2->setColumnWidths(contentColumnWidths(program_.table(store::kPrintColumnFile), room,
                                                    settings.paddingMm() / kMmPerSheetPixel));
}

QString BrowsePage::printTitle() const { return program_.companyHeader.name + QStringLiteral("客户资料"); }

void BrowsePage::previewGrid() {
    PrintSettings settings = PrintSettings::listSheet();
    settings.setHeading(printTitle());
    ui_->表格2->SetPrintSettings(settings);
    ui_->表格2->Preview();
}

void BrowsePage::closePrintSettings() {
    ui_->分组框3->hide();
    setGridHeight(kGridHeight);
    // The grid shows the customer table again rather than a file that is gone.
    if (isDataFile(program_, ui_->表格2->SourceFile(), store::kPrintColumnFile))
        ui_->表格2->setSourceFile(customerPath());
    if (!removePrintColumnCopy(program_))
        platform::messageBox(QStringLiteral("打印设置的临时文件不能删除：\n") + printColumnPath(program_),
                             platform::box::Exclamation, QStringLiteral("提示"), this);
}

// --- Grid -------------------------------------------------------------------------------------

void BrowsePage::stepScale() { ui_->表格2->setScale(nextBrowseScale(ui_->表格2->Scale())); }

store::RecordKey BrowsePage::rowCustomer(bool* removed) const {
    if (removed) *removed = false;
    const QString source = ui_->表格2->SourceFile();
    const bool customers = isDataFile(program_, source, store::kCustomerFile);
    const bool queryResult = isDataFile(program_, source, store::kQueryResultFile);
    if (!customers && !queryResult) return 0;
    const int row = ui_->表格2->CurrentRow();
    const store::Table table = program_.table(store::kCustomerFile);
    if (!queryResult) return table.keyOf(row);
    // The result row stands for the customer it was found as.
    if (row < 1 || row > int(queryRecords_.size())) return 0;
    const store::RecordKey key = queryRecords_[std::size_t(row - 1)];
    if (table.recordOf(key) != 0) return key;
    if (removed) *removed = true;
    return 0;
}

store::RecordKey BrowsePage::customerUnderCursor() const { return rowCustomer(nullptr); }

void BrowsePage::activateRow() {
    bool removed = false;
    const store::RecordKey key = rowCustomer(&removed);
    if (removed)
        platform::messageBox(QStringLiteral("这个客户在查询之后已被删除。"), platform::box::Exclamation,
                             QStringLiteral("提示"), this);
    if (key == 0) return;
    emit customerActivated(key);
}

// --- Query and export ---------------------------------------------------------------------

QueryWindow* BrowsePage::openQuery() {
    auto* w = new QueryWindow(program_, this);
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setWindowModality(Qt::ApplicationModal);
    // The grid lets go of the result before a query replaces it and shows it
    // after.
    connect(w, &QueryWindow::resultReleased, this, app::guarded(program_, this, [this] {
                queryRecords_.clear();
                ui_->表格2->setSourceFile(customerPath());
            }));
    connect(w, &QueryWindow::resultReady, this,
            app::guarded(program_, this, [this](std::vector<store::RecordKey> records) {
                showQueryResult(std::move(records));
            }));
    // Once the window deleted its result the grid shows the customer table again.
    connect(w, &QueryWindow::resultRemoved, this, app::guarded(program_, this, [this] { enter(); }));
    emit queryWindowOpened(w);
    w->show();
    w->raise();
    w->activateWindow();
    return w;
}

void BrowsePage::exportCustomers() {
    exportToSpreadsheet(program_, this, store::kCustomerFile, true, exportMessages());
}

void BrowsePage::exportPrintColumns() {
    exportToSpreadsheet(program_, this, store::kPrintColumnFile, false, saveAsMessages());
}

}  // namespace reports
