#include "reports/report_grid.h"

#include "platform/ui/look.h"
#include "platform/ui/message_box.h"
#include "platform/ui/page_preview.h"
#include "platform/ui/print_dialog.h"
#include "program/program.h"
#include "reports/data_files.h"
#include "reports/page_plan.h"
#include "reports/record_sheet.h"
#include "reports/record_source_model.h"
#include "reports/sheet_view.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <QTimer>

#include <algorithm>

namespace reports {

namespace {

// The whole sheet as it prints, while the grid shows its sheet.
class SheetContent : public GridContent {
public:
    explicit SheetContent(const Sheet& sheet) : sheet_(sheet) {}
    int rowCount() const override { return sheet_.rowCount(); }
    int columnCount() const override { return sheet_.columnCount(); }
    int fixedRows() const override { return sheet_.fixedRows(); }
    int columnWidth(int column) const override { return sheet_.columnWidth(column); }
    int rowHeight(int row) const override { return sheet_.rowHeight(row); }
    CellData cell(int row, int column) const override { return sheet_.cell(row, column); }
    SheetFont font(int index) const override { return sheet_.font(index); }
    std::optional<CellRange> mergeAt(int row, int column) const override {
        return sheet_.mergeAt(row, column);
    }
    bool coveredByMerge(int row, int column) const override { return sheet_.coveredByMerge(row, column); }
    int blockLast(int row) const override { return sheet_.blockLast(row); }
    CellFormat cellFormat(int row, int column) const override { return sheet_.cellFormat(row, column); }
    bool separatorRow(int row) const override { return sheet_.separatorRow(row); }

private:
    const Sheet& sheet_;
};

// An empty content: a record file that is not there.
class NoContent : public GridContent {
public:
    int rowCount() const override { return 0; }
    int columnCount() const override { return 0; }
    int fixedRows() const override { return 0; }
    int columnWidth(int) const override { return 0; }
    int rowHeight(int) const override { return 0; }
    CellData cell(int, int) const override { return {}; }
    SheetFont font(int) const override { return {}; }
};

}  // namespace

ReportGrid::ReportGrid(QWidget* parent) : QTableView(parent) {
    sheetModel_ = new SheetModel(sheet_, this);
    sheetDelegate_ = new SheetDelegate(sheet_, this);
    recordModel_ = new RecordSourceModel(this);
    recordDelegate_ = new QStyledItemDelegate(this);
    connect(recordModel_, &RecordSourceModel::readFailed, this, &ReportGrid::reportReadFailure);

    setModel(sheetModel_);
    setItemDelegate(sheetDelegate_);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    connect(this, &QAbstractItemView::doubleClicked, this, [this] { emit RowActivated(); });
    // A column the user widens keeps its width at every scale and in print.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int index, int, int size) {
        if (applyingScale_ || !showsRecordFile() || index < 0) return;
        if (index >= int(recordWidths_.size())) recordWidths_.resize(std::size_t(index + 1), 0);
        recordWidths_[std::size_t(index)] = std::max(1, size * kDefaultScale / scale_);
    });
    printer_.setDocName(QStringLiteral("Dorvane"));
    applyScale();
}

ReportGrid::~ReportGrid() = default;

void ReportGrid::attachProgram(app::Program& program) { program_ = &program; }

// --- Sheet -------------------------------------------------------------------------

void ReportGrid::sheetChanged() {
    if (showsRecordFile() || reloadPending_) return;
    // Many cells are written in a row; the view reads the sheet once after.
    reloadPending_ = true;
    QTimer::singleShot(0, this, [this] {
        if (reloadPending_) reloadSheet();
    });
}

void ReportGrid::reloadSheet() {
    reloadPending_ = false;
    if (showsRecordFile()) return;
    sheetModel_->reload();
    clearSpans();
    for (const CellRange& m : sheet_.merges())
        setSpan(m.top - 1, m.left - 1, m.bottom - m.top + 1, m.right - m.left + 1);
    applyScale();
}

bool ReportGrid::LoadTemplate(const QString& path) {
    const bool ok = sheet_.LoadTemplate(path);
    if (ok) sheetChanged();
    return ok;
}

void ReportGrid::PrepareSheet() {
    sheet_.PrepareSheet();
    sheetChanged();
}

bool ReportGrid::SetCellText(int row, int column, const QString& text) {
    const bool ok = sheet_.SetCellText(row, column, text);
    if (ok) sheetChanged();
    return ok;
}

bool ReportGrid::SetCellPicture(int row, int column, const QByteArray& bytes) {
    const bool ok = sheet_.SetCellPicture(row, column, bytes);
    if (ok) sheetChanged();
    return ok;
}

void ReportGrid::SetFixedRows(int n) {
    sheet_.SetFixedRows(n);
    sheetChanged();
}

void ReportGrid::AppendRows(int count) {
    sheet_.AppendRows(count);
    sheetChanged();
}

bool ReportGrid::SetRangeBorders(int firstRow, int firstColumn, int lastRow, int lastColumn, unsigned mask) {
    const bool ok = sheet_.SetRangeBorders(firstRow, firstColumn, lastRow, lastColumn, mask);
    if (ok) sheetChanged();
    return ok;
}

bool ReportGrid::SetRangeBorders(int row, int firstColumn, int lastColumn, unsigned mask) {
    return SetRangeBorders(row, firstColumn, row, lastColumn, mask);
}

bool ReportGrid::SetRangeBackground(int firstRow, int firstColumn, int lastRow, int lastColumn, int colour) {
    const bool ok = sheet_.SetRangeBackground(firstRow, firstColumn, lastRow, lastColumn, colour);
    if (ok) sheetChanged();
    return ok;
}

bool ReportGrid::SetRangeBackground(int row, int firstColumn, int lastColumn, int colour) {
    return SetRangeBackground(row, firstColumn, row, lastColumn, colour);
}

bool ReportGrid::FormatRange(int row, int column, int rows, int columns, int style) {
    const bool ok = sheet_.FormatRange(row, column, rows, columns, style);
    if (ok) sheetChanged();
    return ok;
}

void ReportGrid::SetPrintSettings(const PrintSettings& settings) { sheet_.SetPrintSettings(settings); }

// --- Scale -----------------------------------------------------------------------------

void ReportGrid::setScale(int percent) {
    scale_ = std::clamp(percent, kMinScale, kMaxScale);
    applyScale();
}

int ReportGrid::baseColumnWidth(int column) const {
    if (!showsRecordFile()) return sheet_.columnWidth(column);
    if (column >= 1 && column <= int(recordWidths_.size()) && recordWidths_[std::size_t(column - 1)] > 0)
        return recordWidths_[std::size_t(column - 1)];
    return RecordSheet::defaultWidth(recordModel_->pages().fieldType(column));
}

void ReportGrid::setColumnWidths(std::vector<int> widths) {
    if (!showsRecordFile()) return;
    recordWidths_ = std::move(widths);
    applyScale();
}

void ReportGrid::applyScale() {
    applyingScale_ = true;
    QFont f = platform::programFont();
    f.setPointSizeF(f.pointSizeF() * scale_ / kDefaultScale);
    setFont(f);
    horizontalHeader()->setFont(f);
    verticalHeader()->setFont(f);
    sheetDelegate_->setScale(scale_);
    const auto scaled = [this](int pixels) { return std::max(1, pixels * scale_ / kDefaultScale); };
    QHeaderView* rows = verticalHeader();
    QHeaderView* columns = horizontalHeader();
    if (showsRecordFile()) {
        rows->setMinimumSectionSize(1);
        rows->setDefaultSectionSize(scaled(RecordSheet::kRowHeight));
        for (int c = 1; c <= recordModel_->columnCount(); ++c)
            columns->resizeSection(c - 1, scaled(baseColumnWidth(c)));
    } else {
        const int appended = sheet_.appendedRowHeight();
        rows->setMinimumSectionSize(1);
        rows->setDefaultSectionSize(scaled(appended));
        // Rows of their own height are few (the template's); the others
        // take the default.
        for (int r = 1; r <= sheet_.rowCount(); ++r)
            if (sheet_.rowHeight(r) != appended) rows->resizeSection(r - 1, scaled(sheet_.rowHeight(r)));
        for (int c = 1; c <= sheet_.columnCount(); ++c)
            columns->resizeSection(c - 1, scaled(sheet_.columnWidth(c)));
    }
    applyingScale_ = false;
}

// --- Source file ------------------------------------------------------------------------

void ReportGrid::showNothing() {
    recordModel_->clear();
    recordWidths_.clear();
}

void ReportGrid::setSourceFile(const QString& path) {
    if (path.isEmpty()) {
        sourceFile_.clear();
        recordModel_->clear();
        setModel(sheetModel_);
        setItemDelegate(sheetDelegate_);
        reloadSheet();
        return;
    }
    const bool samePath = path == sourceFile_;
    if (!samePath) {
        // Spans belong to the sheet.
        clearSpans();
        recordWidths_.clear();
    }
    sourceFile_ = path;
    if (model() != recordModel_) {
        setModel(recordModel_);
        setItemDelegate(recordDelegate_);
    }
    store::Table table;
    try {
        if (!program_) throw store::StoreError("no record files are attached to this grid");
        table = openDataFile(*program_, path);
    } catch (...) {
        showNothing();
        applyScale();
        throw;
    }
    const int row = samePath ? currentIndex().row() : -1;
    recordModel_->setTable(table);
    applyScale();
    if (row >= 0 && row < recordModel_->rowCount()) setCurrentIndex(recordModel_->index(row, 0));
}

void ReportGrid::refreshSource() {
    if (showsRecordFile()) setSourceFile(sourceFile_);
}

void ReportGrid::reportReadFailure() {
    platform::messageBox(QStringLiteral("数据文件读取失败，表格不能全部显示。请检查数据文件。"),
                         platform::box::Stop, QString(), this);
}

int ReportGrid::CurrentRow() const {
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.row() + 1 : 0;
}

// --- Printing ------------------------------------------------------------------------------

std::unique_ptr<GridContent> ReportGrid::printContent() const {
    if (!showsRecordFile()) return std::make_unique<SheetContent>(sheet_);
    if (!recordModel_->hasTable()) return std::make_unique<NoContent>();
    std::vector<int> widths;
    for (int c = 1; c <= recordModel_->columnCount(); ++c) widths.push_back(baseColumnWidth(c));
    return std::make_unique<RecordSheet>(recordModel_->pages().table(), std::move(widths));
}

bool ReportGrid::PrintSetup() {
    applyPrintSettings(printer_, printSettings());
    return platform::printDialog(printer_, QString(), this);
}

void ReportGrid::paintWith(QPrinter* printer, const GridContent& content) {
    lastPrint_ = GridPainter::paint(printer, content, printSettings(), this);
}

void ReportGrid::Preview() {
    const std::unique_ptr<GridContent> content = printContent();
    const PrintSettings settings = printSettings();
    applyPrintSettings(printer_, settings);
    lastPrint_ = {};
    // The preview paints the page looked at, from the rows measured and the
    // pages planned once; printing and a PDF file paint them all.
    const std::unique_ptr<GridContent> printed = GridPainter::fitted(*content, settings);
    const PagePlan plan =
        planPages(*printed, settings, printer_.pageLayout().fullRect(QPageLayout::Millimeter).size());
    platform::PageSource pages;
    pages.pageCount = plan.pageCount();
    pages.paperMm = plan.paperMm;
    pages.paintPage = [this, &printed, &plan, &settings](QPainter& painter, int page, double dpi) {
        if (lastPrint_.fileFailed) return;
        try {
            GridPainter::paintPage(painter, dpi, *printed, plan, plan.pages[std::size_t(page)], settings);
        } catch (const store::StoreError& e) {
            // Told once the preview is closed.
            lastPrint_.failure = QString::fromStdString(e.what());
            lastPrint_.fileFailed = true;
        }
    };
    platform::previewPages(
        pages, [this, &content](QPrinter* p) { paintWith(p, *content); }, printer_, previewTitle(), this);
    reportPrintFailure();
}

void ReportGrid::reportPrintFailure() {
    if (lastPrint_.fileFailed) throw store::StoreError(lastPrint_.failure.toStdString());
    if (!lastPrint_.failure.isEmpty())
        platform::messageBox(QStringLiteral("打印没有完成：") + lastPrint_.failure, platform::box::Stop,
                             QString(), this);
}

void ReportGrid::Print(const QString& title) {
    const std::unique_ptr<GridContent> content = printContent();
    if (!title.isEmpty()) printer_.setDocName(title);
    lastPrint_ = {};
    const bool ok =
        platform::printDirect([this, &content](QPrinter* p) { paintWith(p, *content); }, printer_);
    if (!ok && lastPrint_.failure.isEmpty() && !lastPrint_.cancelled)
        lastPrint_.failure = QStringLiteral("打印机报告了错误。");
    reportPrintFailure();
}

// --- Events ------------------------------------------------------------------------------------

void ReportGrid::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit RowActivated();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void ReportGrid::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        emit rightButtonPressed();
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
}

}  // namespace reports
