/*
 * Reads a chosen spreadsheet into a preview, turns it into an import plan against the customer and
 * region tables, lets the operator adjust the column fields and each duplicate's choice, then runs
 * the import and reports the result. A file goes from chooseFile through loadFile and
 * readOffThread, which reads it on a worker thread under a local event loop; showSheet builds the
 * preview, and replan, showPlan and markRefusedRows rebuild the plan and its marks each time a
 * mapping input changes. startImport runs runImport against plan_, keeps the result in summary_
 * and moves the plan into lastPlan_, which saveRejectedRows writes out. busy_ locks the inputs
 * during a read or an import, filling_ silences signals while the window sets its own boxes, and
 * cancelRequested_ and reading_ carry a cancel into the running work.
 */
#include "customers/import/import_window.h"

#include "customers/customer_model.h"
#include "customers/import/duplicate_list.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/message_box.h"
#include "program/guarded.h"
#include "program/long_work.h"
#include "regions/region_model.h"
#include "store/database.h"
#include "store/tables.h"
#include "ui_import_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTableWidget>
#include <QThread>

#include <exception>
#include <memory>
#include <new>
#include <optional>

namespace customers::import {

namespace {

// Title of every message box and of the long-work run that reads the file.
const QString kTitle = QStringLiteral("导入客户");

// An import that ran out of memory ends with this; the window stays.
const QString kOutOfMemory = QStringLiteral("内存不够，这个文件导入不了。没有导入任何内容。");

// The row's own choice, edited in a box over its cell: the box exists only
// while a choice is edited, and every change is written at once.
class ChoiceDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Commits on activated as well as on currentIndexChanged, so picking the item already shown is
    // still written to the model; const_cast is needed because the override is const but
    // commitData is a signal.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
        auto* box = new QComboBox(parent);
        // The object name lets duplicateChoiceBox find the editor with findChild when indexWidget
        // does not return it.
        box->setObjectName(QStringLiteral("duplicateChoice"));
        box->addItems(rowChoiceTexts());
        connect(box, &QComboBox::activated, this,
                [this, box] { emit const_cast<ChoiceDelegate*>(this)->commitData(box); });
        connect(box, &QComboBox::currentIndexChanged, this,
                [this, box] { emit const_cast<ChoiceDelegate*>(this)->commitData(box); });
        return box;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        auto* box = static_cast<QComboBox*>(editor);
        // Without the blocker, loading the model's value would fire currentIndexChanged and commit
        // that same value back while the editor is being filled.
        const QSignalBlocker quiet(box);
        // The EditRole value is the position in rowChoiceTexts, so it is used directly as the box
        // index.
        box->setCurrentIndex(index.data(Qt::EditRole).toInt());
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        model->setData(index, static_cast<QComboBox*>(editor)->currentIndex(), Qt::EditRole);
    }
};

}  // namespace

ImportWindow::ImportWindow(app::Program& program, QWidget* parent)
    : QWidget(parent, Qt::Window),
      program_(program),
      customers_(program, store::kCustomerFile),
      regions_(program, store::kRegionFile),
      ui_(std::make_unique<Ui::ImportWindow>()) {
    ui_->setupUi(this);
    // Fixes the window at the size the designer form gives it.
    setFixedSize(size());
    // They show names and paths from the file: as they are, never as markup.
    for (QLabel* label : {ui_->sheetInfo, ui_->newRegionsLabel, ui_->summaryLabel})
        label->setTextFormat(Qt::PlainText);
    ui_->previewTable->verticalHeader()->setDefaultSectionSize(22);
    duplicates_ = new DuplicateList(this);
    QTableView* dups = ui_->duplicateTable;
    dups->setModel(duplicates_);
    dups->setItemDelegateForColumn(DuplicateList::Choice, new ChoiceDelegate(dups));
    // With AllEditTriggers a single click on a choice cell opens its box.
    dups->setEditTriggers(QAbstractItemView::AllEditTriggers);
    dups->setSelectionMode(QAbstractItemView::SingleSelection);
    dups->verticalHeader()->hide();
    dups->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    dups->verticalHeader()->setDefaultSectionSize(24);
    dups->setColumnWidth(DuplicateList::RowNumber, 44);
    dups->setColumnWidth(DuplicateList::Imported, 170);
    dups->setColumnWidth(DuplicateList::Existing, 170);
    dups->setColumnWidth(DuplicateList::Reason, 150);
    dups->horizontalHeader()->setStretchLastSection(true);
    ui_->previewTable->setEditTriggers(QAbstractItemView::NoEditTriggers);

    connect(ui_->chooseButton, &QPushButton::clicked, this, [this] { chooseFile(); });
    // filling_ stops a double run when loadFile sets this box itself; !sheet_ ignores a toggle
    // before any file is loaded.
    connect(ui_->headerBox, &QCheckBox::toggled, this, app::guarded(program_, this, [this] {
                if (filling_ || !sheet_) return;
                showSheet();
                replan();
            }));
    // Only the display is redone: the plan's counts and refusals take createRegions as an
    // argument, so no new plan is needed.
    connect(ui_->createRegionsBox, &QCheckBox::toggled, this, [this] { showPlan(); });
    connect(ui_->importButton, &QPushButton::clicked, this,
            app::guarded(program_, this, [this] { startImport(); }));
    connect(ui_->cancelButton, &QPushButton::clicked, this, [this] { cancelImport(); });
    connect(ui_->saveRejectedButton, &QPushButton::clicked, this, [this] { saveRejectedRows(); });
    connect(ui_->closeButton, &QPushButton::clicked, this, &QWidget::close);
}

ImportWindow::~ImportWindow() = default;

ImportWindow* ImportWindow::open(app::Program& program, QWidget* parent) {
    auto* w = new ImportWindow(program, parent);
    // The window deletes itself on close, so the returned pointer must not be used after that.
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->show();
    return w;
}

void ImportWindow::closeEvent(QCloseEvent* event) {
    // Ignoring the event keeps the window open; the running work sees the cancel and ends, and a
    // later close goes through.
    if (busy_) {
        cancelImport();
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void ImportWindow::cancelImport() {
    // The flag is read by progress() during an import; stop() reaches a read, which reading_
    // points to only while one runs.
    cancelRequested_ = true;
    if (reading_) reading_->stop();
}

QComboBox* ImportWindow::fieldBox(int column) const {
    // Row 0 of the preview holds the field boxes; a column with no box, or out of range, gives
    // null.
    return qobject_cast<QComboBox*>(ui_->previewTable->cellWidget(0, column));
}

QComboBox* ImportWindow::duplicateChoiceBox(int row) const {
    QTableView* dups = ui_->duplicateTable;
    const QModelIndex index = duplicates_->index(row, DuplicateList::Choice);
    if (!index.isValid()) return nullptr;
    // Selecting the index and calling edit opens the editor as a click would, so the box exists
    // before it is looked up.
    dups->setCurrentIndex(index);
    dups->edit(index);
    return dups->indexWidget(index)
               ? qobject_cast<QComboBox*>(dups->indexWidget(index))
               : dups->viewport()->findChild<QComboBox*>(QStringLiteral("duplicateChoice"));
}

// Skip is the fallback whenever neither the add nor the update radio is checked.
OnDuplicate ImportWindow::defaultChoice() const {
    if (ui_->addRadio->isChecked()) return OnDuplicate::Add;
    if (ui_->updateRadio->isChecked()) return OnDuplicate::Update;
    return OnDuplicate::Skip;
}

void ImportWindow::chooseFile() {
    if (busy_) return;
    const QString path =
        platform::openFileDialog(QStringLiteral("选择要导入的电子表格"),
                                 QStringLiteral("电子表格(*.csv;*.xlsx;*.xls)|所有文件(*.*)"), {}, this);
    if (path.isEmpty()) return;
    app::runGuarded(program_, this, [&] { loadFile(path); });
}

Sheet ImportWindow::readOffThread(const QString& path) {
    // Nothing else starts while the file is read, and the other windows take
    // no input; this one takes the cancel button only.
    const app::LongWorkRun run(program_, this, kTitle);
    ReadStop stop;
    // reading_ points at a local ReadStop; Idle is declared after it, so Idle's destructor clears
    // reading_ before stop is destroyed.
    reading_ = &stop;
    setBusy(true);
    ui_->progressBar->setRange(0, 0);  // moves without a measure
    // The previous summary text is kept so Idle can put it back once the read ends, whether it
    // succeeds, fails or is cancelled.
    const QString shown = ui_->summaryLabel->text();
    ui_->summaryLabel->setText(QStringLiteral("正在读取 %1 ……").arg(path));
    struct Idle {
        ImportWindow* w;
        QString shown;
        ~Idle() {
            w->reading_ = nullptr;
            w->ui_->progressBar->setRange(0, 100);
            w->ui_->progressBar->setValue(0);
            w->ui_->summaryLabel->setText(shown);
            w->setBusy(false);
        }
    } idle{this, shown};
    std::optional<Sheet> sheet;
    std::exception_ptr failure;
    // The lambda captures locals by reference; the function does not return before wait(), so they
    // outlive the thread.
    const std::unique_ptr<QThread> reader(QThread::create([&] {
        try {
            sheet = readSheet(path, &stop);
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    // The local loop keeps the window drawn and lets the cancel click reach cancelImport while the
    // reader works; it quits on finished.
    QEventLoop waiting;
    connect(reader.get(), &QThread::finished, &waiting, &QEventLoop::quit);
    reader->start();
    waiting.exec();
    // finished can arrive before the thread has fully ended; wait() makes sure it has before the
    // unique_ptr deletes the QThread.
    reader->wait();
    // An exception from the reader is rethrown on this thread, where loadFile catches ReadStopped,
    // SheetError and bad_alloc.
    if (failure) std::rethrow_exception(failure);
    return std::move(*sheet);
}

void ImportWindow::loadFile(const QString& path) {
    Sheet sheet;
    try {
        sheet = readOffThread(path);
    } catch (const ReadStopped&) {
        ui_->summaryLabel->setText(QStringLiteral("已取消读取 %1，文件没有读入。").arg(path));
        return;
    } catch (const SheetError& e) {
        platform::messageBox(e.message(), platform::box::Stop, kTitle, this);
        return;
    } catch (const std::bad_alloc&) {
        platform::messageBox(kOutOfMemory, platform::box::Stop, kTitle, this);
        return;
    }
    // The window's state is replaced only after a successful read; a cancelled or failed read
    // leaves the previous file, preview and plan in place.
    path_ = path;
    sheet_ = std::move(sheet);
    summary_.reset();
    ui_->fileEdit->setText(path);
    ui_->summaryLabel->clear();
    ui_->saveRejectedButton->setEnabled(false);
    ui_->progressBar->setValue(0);
    const ColumnMapping guess = guessMapping(*sheet_);
    // While filling_ is set, the header box and field-box signals do not replan; replan runs once,
    // after every box holds its guess.
    filling_ = true;
    ui_->headerBox->setChecked(guess.hasHeader);
    showSheet();
    // Each guessed field is used directly as a box index, where 0 is 不导入; guesses for columns
    // without a box are skipped because fieldBox returns null.
    for (int c = 0; c < int(guess.fields.size()); ++c)
        if (QComboBox* box = fieldBox(c)) box->setCurrentIndex(guess.fields[std::size_t(c)]);
    filling_ = false;
    replan();
}

void ImportWindow::showSheet() {
    QTableWidget* t = ui_->previewTable;
    t->clear();
    const int columns = columnCount(*sheet_);
    const bool header = ui_->headerBox->isChecked() && !sheet_->rows.empty();
    const std::size_t first = header ? 1 : 0;
    // The inner min guards the subtraction: a sheet of one header row with header on shows 0 rows,
    // and one with a header and 50 data rows shows 20.
    const int shown = int(std::min<std::size_t>(sheet_->rows.size() - std::min(first, sheet_->rows.size()),
                                                std::size_t(kPreviewRows)));
    t->setColumnCount(columns);
    // One extra row at the top holds the field boxes.
    t->setRowCount(1 + shown);
    QStringList labels;
    for (int c = 0; c < columns; ++c) {
        const QString name = header ? sheet_->rows.front().cells.value(c) : QString();
        labels << (name.isEmpty() ? QStringLiteral("第%1列").arg(c + 1) : oneLine(name));
    }
    t->setHorizontalHeaderLabels(labels);
    QStringList rowLabels{QStringLiteral("导入到")};
    QStringList fields = importableFieldNames();
    fields.prepend(QStringLiteral("不导入"));
    for (int c = 0; c < columns; ++c) {
        auto* box = new QComboBox(t);
        box->addItems(fields);
        box->setObjectName(QStringLiteral("fieldBox%1").arg(c + 1));
        connect(box, &QComboBox::currentIndexChanged, this, app::guarded(program_, this, [this] {
                    if (!filling_) replan();
                }));
        t->setCellWidget(0, c, box);
        t->setColumnWidth(c, 110);
    }
    for (int r = 0; r < shown; ++r) {
        const SheetRow& row = sheet_->rows[first + std::size_t(r)];
        // The vertical header carries the sheet's own row number; markRefusedRows reads it back to
        // match plan rows.
        rowLabels << QString::number(row.number);
        // Only cells the row has get an item; markRefusedRows fills in the rest so the whole row
        // can be tinted.
        for (const auto& [c, text] : row.cells.entries())
            t->setItem(1 + r, c, new QTableWidgetItem(oneLine(text)));
    }
    t->setVerticalHeaderLabels(rowLabels);
}

void ImportWindow::replan() {
    if (!sheet_) return;
    ColumnMapping m;
    m.hasHeader = ui_->headerBox->isChecked();
    for (int c = 0; c < ui_->previewTable->columnCount(); ++c)
        m.fields.push_back(fieldBox(c) ? fieldBox(c)->currentIndex() : 0);
    duplicates_->setPlan(nullptr);  // before the plan it shows goes
    plan_.reset();
    try {
        plan_ = planImport(*sheet_, m, customers_.table(), regions_.table());
    } catch (const SheetError& e) {
        // plan_ stays empty here, so showPlan returns early and this message is not overwritten,
        // and the import button stays disabled.
        ui_->sheetInfo->setText(e.message());
    } catch (const std::bad_alloc&) {
        plan_.reset();
        ui_->sheetInfo->setText(kOutOfMemory);
        platform::messageBox(kOutOfMemory, platform::box::Stop, kTitle, this);
    }
    showPlan();
}

void ImportWindow::showPlan() {
    const bool createRegions = ui_->createRegionsBox->isChecked();
    // The counts below depend on createRegions: whether missing regions will be created changes
    // which rows are rejected.
    duplicates_->setPlan(plan_ ? &*plan_ : nullptr, createRegions);
    markRefusedRows();
    ui_->newRegionsLabel->clear();
    ui_->importButton->setEnabled(plan_.has_value() && !busy_);
    if (!plan_) return;
    const int rows = int(plan_->rows.size());
    ui_->sheetInfo->setText(QStringLiteral("共 %1 行：%2 行与已有客户或前面的行重复，%3 行不能导入")
                                .arg(rows)
                                .arg(plan_->duplicates(createRegions))
                                .arg(plan_->rejected(createRegions)));
    if (!plan_->newRegions.isEmpty())
        ui_->newRegionsLabel->setText(
            QStringLiteral("地区表里没有：%1").arg(plan_->newRegions.join(QStringLiteral("、"))));
    // The tooltip is refreshed even when the label was just cleared, so a stale tip does not
    // remain.
    ui_->newRegionsLabel->setToolTip(plainTip(ui_->newRegionsLabel->text()));
    ui_->createRegionsBox->setEnabled(!plan_->newRegions.isEmpty());
}

void ImportWindow::markRefusedRows() {
    // The preview's rows the import will refuse: tinted, with the reason on
    // the row's number.
    QTableWidget* t = ui_->previewTable;
    QHash<int, QString> refused;
    // A row's refusal depends on the create-regions box, so it is asked for each row with the
    // current setting.
    if (plan_)
        for (const RowPlan& r : plan_->rows)
            if (const QString why = plan_->refusal(r, ui_->createRegionsBox->isChecked()); !why.isEmpty())
                refused.insert(r.row, why);
    // Starts at 1 to skip the row of field boxes.
    for (int r = 1; r < t->rowCount(); ++r) {
        QTableWidgetItem* header = t->verticalHeaderItem(r);
        if (!header) continue;
        // Rows that are not refused get an empty reason from value() and lose any earlier tint.
        const QString why = refused.value(header->text().toInt());
        header->setToolTip(why.isEmpty() ? QString() : plainTip(QStringLiteral("不能导入：") + why));
        for (int c = 0; c < t->columnCount(); ++c) {
            QTableWidgetItem* item = t->item(r, c);
            // Empty cells get an item here so the tint covers the whole row.
            if (!item) t->setItem(r, c, item = new QTableWidgetItem());
            item->setBackground(why.isEmpty() ? QBrush() : QBrush(QColor(0xFF, 0xE0, 0xE0)));
            item->setToolTip(header->toolTip());
        }
    }
}

void ImportWindow::setBusy(bool busy) {
    busy_ = busy;
    for (QWidget* w : std::initializer_list<QWidget*>{
             ui_->chooseButton, ui_->headerBox, ui_->previewTable, ui_->duplicateGroup, ui_->duplicateTable,
             ui_->createRegionsBox, ui_->closeButton, ui_->saveRejectedButton})
        w->setEnabled(!busy);
    // The import and cancel buttons are set here rather than in the loop because they follow busy
    // the other way round or also need a plan.
    ui_->importButton->setEnabled(!busy && plan_.has_value());
    ui_->cancelButton->setEnabled(busy);
    if (!busy) {
        // Once idle, create-regions is enabled only when regions are missing, and saving is
        // offered only after an import that finished with rejected rows.
        ui_->createRegionsBox->setEnabled(plan_ && !plan_->newRegions.isEmpty());
        ui_->saveRejectedButton->setEnabled(summary_ && !summary_->cancelled && !summary_->rejected.empty());
    }
}

bool ImportWindow::progress(int done, int total) {
    // A maximum of 0 would turn the bar into a busy indicator; total 0 gives maximum 1, so the bar
    // shows 0 of 1.
    ui_->progressBar->setMaximum(std::max(total, 1));
    ui_->progressBar->setValue(done);
    // processEvents lets the cancel click be handled mid-import; returning false once it is
    // requested asks the import to stop.
    QApplication::processEvents();
    return !cancelRequested_;
}

void ImportWindow::startImport() {
    if (!plan_ || busy_) return;
    // A file imported into these tables before is imported again only when
    // the operator says so.
    ImportRecord record;
    try {
        // The record is taken from the file at path_ as it is on disk now, not from the sheet
        // already read.
        record = importRecordOf(path_);
    } catch (const SheetError& e) {
        platform::messageBox(e.message(), platform::box::Stop, kTitle, this);
        return;
    }
    // Where the command line needs --again, here the operator is asked instead, and anything but
    // Yes leaves things as they were.
    if (const auto past = lastImportOf(program_.dataDir(), record.fileHash))
        if (platform::ask(alreadyImportedText(*past) + QStringLiteral("\n还要再导入一次吗？"),
                          platform::box::ExclamationYesNo, kTitle, this) != platform::Answer::Yes)
            return;
    // While the batch holds the tables: no table closes under it, nothing
    // else writes, and the other windows take no input.
    const app::LongWorkRun run(program_, this, QStringLiteral("导入客户"));
    ImportOptions options;
    options.onDuplicate = defaultChoice();
    options.createRegions = ui_->createRegionsBox->isChecked();
    options.progress = [this](int done, int total) { return progress(done, total); };
    options.record = record;
    options.openImports = [this] { return program_.table(store::kImportFile); };
    // Cleared first so a cancel left over from a file read does not stop this import at once.
    cancelRequested_ = false;
    summary_.reset();
    ui_->summaryLabel->clear();
    setBusy(true);
    // Idle re-enables the window on every way out, including exceptions this method does not
    // catch.
    struct Idle {
        ImportWindow* w;
        ~Idle() { w->setBusy(false); }
    } idle{this};
    ImportSummary s;
    try {
        s = runImport(*plan_, options, customers_.table(), regions_.table());
    } catch (const std::bad_alloc&) {
        ui_->progressBar->setValue(0);
        ui_->summaryLabel->setText(kOutOfMemory);
        platform::messageBox(kOutOfMemory, platform::box::Stop, kTitle, this);
        return;
    } catch (const store::CommitUnknown&) {
        ui_->progressBar->setValue(0);
        platform::messageBox(QStringLiteral("数据库对提交的回答在路上丢了，之后也连不上数据库，"
                                            "不知道这次导入是否已经写入。\n等数据库恢复后再导入这个文件："
                                            "已经写入的，程序会说已经导入过。"),
                             platform::box::Stop, kTitle, this);
        return;
    }
    if (s.cancelled) {
        ui_->progressBar->setValue(0);
        ui_->summaryLabel->setText(QStringLiteral("导入已取消，没有写入任何内容。"));
        // The plan is kept so the import can be started again; the summary is stored, but setBusy
        // keeps saving disabled because it is cancelled.
        summary_ = std::move(s);
        return;
    }
    ui_->progressBar->setValue(ui_->progressBar->maximum());
    QString text = s.text();
    if (!s.rejected.empty()) text += QStringLiteral("没有导入的行可以保存下来，改好后再导入。");
    ui_->summaryLabel->setText(text);
    // The signal is sent only when a customer was added or updated or a region created.
    const bool wrote = s.added + s.updated > 0 || !s.regionsCreated.isEmpty();
    // The windows that show customers follow what came in.
    CustomerModel& model = CustomerModel::of(program_);
    model.announceAdded(s.addedKeys);
    for (const ImportSummary::Updated& u : s.updatedCustomers) model.announceChanged(u.key, u.name, u.region);
    regions::RegionModel::of(program_).announceAdded(s.regionKeysCreated);
    const QStringList createdRegions = s.regionsCreated;
    summary_ = std::move(s);
    // The tables have changed: what the plan said no longer holds.
    duplicates_->setPlan(nullptr);
    // The plan moves into lastPlan_, so saveRejectedRows still has it alongside summary_; with
    // plan_ empty, the import button stays disabled until a file is chosen again.
    ImportPlan done = std::move(*plan_);
    plan_.reset();
    ui_->sheetInfo->setText(QStringLiteral("已经导入；要再导入，请重新选择文件。"));
    lastPlan_ = std::move(done);
    if (wrote) emit customersImported(createdRegions);
}

void ImportWindow::saveRejectedRows() {
    // Writing the rows needs both the summary and the plan it came from.
    if (!summary_ || !lastPlan_ || summary_->rejected.empty()) return;
    const QString path = platform::saveFileDialog(
        QStringLiteral("保存没有导入的行"), QStringLiteral("CSV 文件(*.csv)"), QStringLiteral("csv"), this);
    if (path.isEmpty()) return;
    QString why;
    if (!writeRejectedRows(path, *lastPlan_, *summary_, &why)) {
        platform::messageBox(QStringLiteral("无法写入文件：%1").arg(why), platform::box::Stop, kTitle, this);
        return;
    }
    // The saved path is added after the summary text rather than replacing it.
    ui_->summaryLabel->setText(ui_->summaryLabel->text() + QStringLiteral("\n已保存到 %1").arg(path));
}

}  // namespace customers::import
