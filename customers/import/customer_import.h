#pragma once
// Importing customers from a spreadsheet (see sheet.h for the files read).
//
// 1. guessMapping(): which customer field each column fills, told by the
//    column names of the first row (客户名称, 地址, 联系电话, 手机, 地区 ...);
//    a first row that names no field is a record, and the columns are then
//    taken in the customer table's field order. The caller may change it.
// 2. planImport(): reads the customer and region tables and tells, row by row,
//    what an import would do: rows without a name or a region are rejected,
//    the regions the file names that the region table lacks are listed, and a
//    row whose company name (blanks ignored) or one of whose telephone or
//    mobile numbers matches an existing customer, or an earlier row of the
//    file, is a duplicate. Short codes are made by the program's rule when the
//    file gives none.
// 3. runImport(): writes it, all or nothing: the missing regions (as
//    first-level regions, when the caller agrees; otherwise the rows naming
//    them are rejected) and every added and updated customer, in one batch
//    over both tables (store::RecordStore::applyBatches). Cancelled from the
//    progress callback or failed, neither table has changed.
// 4. Each import is written down in the table of imports (store::kImportFile):
//    the file's SHA-256, a number of the import's own, when it ran, the file's
//    name and its result. On a shared database that entry is written in the
//    same transaction as the rows, so that an import whose commit went
//    unanswered (the connection lost just then) finds out whether it was
//    written by looking for its own number, instead of being told as failed
//    and run again; in record files it is written once the rows are. Before
//    an import, lastImportOf() tells whether the same file was imported
//    already (dorvane-import refuses it without --again; the window asks).
//
// Plain code over the record store: no widgets. Store failures throw
// store::StoreError.

#include "customers/import/sheet.h"
#include "store/record_store.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace customers::import {

// The customer fields a column can fill: 1 .. 15 (the photo never); 0 for a
// column that is not imported.
inline constexpr int kNotImported = 0;
inline constexpr int kLastImportedField = 15;

// The field a column name stands for, or kNotImported.
int fieldForHeader(const QString& header);

struct ColumnMapping {
    bool hasHeader = true;    // the first row holds the column names
    std::vector<int> fields;  // per column: a customer field, or kNotImported
    int fieldOf(int column) const {
        return column >= 0 && column < int(fields.size()) ? fields[std::size_t(column)] : kNotImported;
    }
    bool maps(int field) const;
};

// Number of columns of the sheet (its widest row).
int columnCount(const Sheet& sheet);

ColumnMapping guessMapping(const Sheet& sheet);

enum class OnDuplicate { Skip, Add, Update };

struct RowPlan {
    int row = 0;           // the row's number in the file
    SheetCells cells;      // as read
    store::Values values;  // the sixteen customer values it gives (no photo)
    QString rejected;      // why it cannot be imported; empty when it can
    // A duplicate: an existing customer (its key: the customer stays the one
    // matched while others come and go before the import runs) or an earlier
    // row of the file (its number), and what matched.
    store::RecordKey existingKey = 0;
    int earlierRow = 0;
    store::Values existing;  // the existing customer's texts (fields 1 .. 15)
    QString duplicateReason;
    std::optional<OnDuplicate> choice;  // this row's own choice; else the import's
    bool newRegion = false;             // its region is one of the plan's newRegions
    bool isDuplicate() const { return existingKey > 0 || earlierRow > 0; }
    QString name() const { return values.empty() ? QString() : values[0].toString(); }
    QString region() const;
};

struct ImportPlan {
    ColumnMapping mapping;
    QStringList header;         // column names for the rejected-rows file
    std::vector<RowPlan> rows;  // every row with a value, in file order
    QStringList newRegions;     // named by a row, missing from the region table
    // Why the import will refuse row (empty: it will not), with the new
    // regions made or not.
    QString refusal(const RowPlan& row, bool createRegions) const;
    int duplicates(bool createRegions = true) const;  // the duplicates that are imported
    int rejected(bool createRegions = true) const;
};

// Throws SheetError when the mapping fills neither the name nor the region,
// StoreError when a table cannot be read. Changes nothing.
ImportPlan planImport(const Sheet& sheet, const ColumnMapping& mapping, store::Table customers,
                      store::Table regions);

// An import as the table of imports keeps it.
struct ImportRecord {
    QString fileHash;  // SHA-256 of the file's bytes, in hex
    QString run;       // this import's own number, never given twice
    QDateTime time;    // when it began
    QString fileName;  // the file's path
};

// The record of an import of the file at path that begins now. Throws
// SheetError when the file cannot be read.
ImportRecord importRecordOf(const QString& path);

struct PastImport {
    QDateTime time;
    QString fileName;
    QString result;  // the summary's line
};

// The last import of a file with these bytes into the data folder, read
// afresh from its table of imports; nothing when there was none. Throws
// StoreError.
std::optional<PastImport> lastImportOf(const QString& dataDir, const QString& fileHash);
// Whether the import with this number is in the data folder's table of
// imports, read afresh (a new connection to a shared database). Throws
// StoreError when it cannot be read.
bool importIsWritten(const QString& dataDir, const QString& run);
// "这个文件（客户.csv）已经在 2024年5月1日 10:20 导入过：新增 3 个客户……。"
QString alreadyImportedText(const PastImport& past);

struct ImportOptions {
    OnDuplicate onDuplicate = OnDuplicate::Skip;
    bool createRegions = false;     // make newRegions first-level regions
    store::BatchProgress progress;  // answering false cancels
    // This import, written into the table of imports (see above), which
    // openImports opens in the store of the customer table. Without it the
    // import is not written down.
    std::optional<ImportRecord> record;
    std::function<store::Table()> openImports;
};

struct RejectedRow {
    int row = 0;
    SheetCells cells;
    QString reason;
};

struct ImportSummary {
    bool cancelled = false;  // nothing was written
    int added = 0;
    int updated = 0;
    int skipped = 0;
    std::vector<RejectedRow> rejected;
    QStringList regionsCreated;
    std::vector<store::RecordKey> regionKeysCreated;  // beside regionsCreated
    // The customers written, for the windows that show them: the keys of the
    // added ones, and each updated one with the name and region it had.
    std::vector<store::RecordKey> addedKeys;
    struct Updated {
        store::RecordKey key = 0;
        QString name, region;  // before the update
    };
    std::vector<Updated> updatedCustomers;
    // The database's answer to the commit was lost, and a fresh look found
    // the import written: the desk reads the tables again when it
    // reconnects, so addedKeys and regionKeysCreated are empty.
    bool answerLost = false;
    // In record files, the entry in the table of imports could not be
    // written after the rows were (why): the next import of the file is not
    // told that it was imported already.
    QString notRecorded;
    // One line for the user: "新增 3 个，更新 1 个，跳过 2 个，拒绝 1 行".
    QString text() const;
};

// Raised when the database's answer to an import's commit was lost and a
// fresh look found the import not written: nothing was.
class ImportNotWritten : public store::DatabaseUnreachable {
public:
    using store::DatabaseUnreachable::DatabaseUnreachable;
};

// Writes the plan. Throws StoreError; then, as after a cancel, neither table
// has changed. A plan is made for the tables as they are: run it at once.
// On a shared database whose answer to the commit is lost, the import with a
// record looks whether it was written: written, the summary says so
// (answerLost); not written, it throws ImportNotWritten; when the database
// cannot be reached to look, it throws store::CommitUnknown, and the next
// import of the file finds out (lastImportOf).
ImportSummary runImport(const ImportPlan& plan, const ImportOptions& options, store::Table customers,
                        store::Table regions);
// The same for a caller that has no more use for the plan: the values of the
// rows added are moved into the write rather than copied (the plan's rows
// keep everything else), so a big file needs no second copy of them.
ImportSummary runImport(ImportPlan&& plan, const ImportOptions& options, store::Table customers,
                        store::Table regions);

// The rejected rows as a CSV file that can be corrected and imported again:
// the column names, the rejected rows as read, and the reason in a last column
// "拒绝原因" (which the import ignores).
QByteArray rejectedRowsCsv(const ImportPlan& plan, const ImportSummary& summary);
// Writes it to path through a temporary file; false, with *error naming the
// system's reason, when it cannot be written (nothing is left behind then).
bool writeRejectedRows(const QString& path, const ImportPlan& plan, const ImportSummary& summary,
                       QString* error = nullptr);

// The customer field names, for field 1 .. 15 (index 0 is field 1).
QStringList importableFieldNames();

}  // namespace customers::import
