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
//
// Plain code over the record store: no widgets. Store failures throw
// store::StoreError.

#include "customers/import/sheet.h"
#include "store/record_store.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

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

struct ImportOptions {
    OnDuplicate onDuplicate = OnDuplicate::Skip;
    bool createRegions = false;     // make newRegions first-level regions
    store::BatchProgress progress;  // answering false cancels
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
    // One line for the user: "新增 3 个，更新 1 个，跳过 2 个，拒绝 1 行".
    QString text() const;
};

// Writes the plan. Throws StoreError; then, as after a cancel, neither table
// has changed. A plan is made for the tables as they are: run it at once.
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
