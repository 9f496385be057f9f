#pragma once
// Record files: every table of the program lives in one of these.
//
// A record file is identified by its full path; the same path opens and
// closes it. Several files can be open at once, each worked through Table
// handles: every record operation of a handle acts on its file and no other.
// Records are numbered from 1 in record order; fields are numbered from 1 in
// layout order.
//
// Cursor: each open file has one. It is either on a record (position 1 ..
// count) or at end (position 0, atEnd() true). Opening a file puts it on
// record 1, or at end when the file is empty. goTo(n) with n outside 1 .. count
// goes to the end; skip past the last record goes to the end; skip back before
// record 1 stops on record 1, and a step back from the end lands on the last
// records. goTo(position()) always comes back to the same place.
//
// Every change is one transaction over the record file and its companion and
// is on disk when it returns; a program killed at any moment leaves both files
// as they were before or after the change. So does a file replaced as a whole
// (a new file over an older one, a copy out): the next open finishes or
// discards a replacement that was cut off. Files are made for their owner
// alone. Any operation throws StoreError
// when the file fails underneath (damaged after it was opened, disk full ...).

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace store {

enum class FieldType { Text, Bytes, Logical, DateTime };

struct FieldDef {
    QString name;
    FieldType type = FieldType::Text;

    friend bool operator==(const FieldDef&, const FieldDef&) = default;
};

// The fields of a record file, in order.
using Layout = std::vector<FieldDef>;

// One record's values in field order. Text is a QString, Bytes a QByteArray,
// Logical a bool and DateTime a QDateTime.
using Values = std::vector<QVariant>;

class RecordSource;
namespace pg {
class Connection;
}

// A record's key: given when the record is appended and never again in the
// same file, so it names that record (or none, once it is removed) however
// other records come and go. 0 names no record.
using RecordKey = long long;

// A record as seen by a find or copy-out condition. A record of a file is
// read field by field as the condition asks, so a condition that looks at
// texts never reads the record's byte arrays.
class RecordView {
public:
    RecordView(const Layout& layout, const Values& values) : layout_(layout), values_(&values) {}
    RecordView(const Layout& layout, const RecordSource& file, int recordNumber)
        : layout_(layout), file_(&file), record_(recordNumber) {}
    int fieldCount() const { return int(layout_.size()); }
    // Field n (from 1); an invalid number gives an invalid QVariant.
    QVariant field(int n) const;
    QString text(int n) const { return field(n).toString(); }
    const Layout& layout() const { return layout_; }

private:
    const Layout& layout_;
    const Values* values_ = nullptr;
    const RecordSource* file_ = nullptr;
    int record_ = 0;
};

using Condition = std::function<bool(const RecordView&)>;

// A record of a batch to overwrite: its number (from 1) and its new values.
struct RecordChange {
    int record = 0;
    Values values;
};

// A change another program made, as taken in by takeOutsideChanges().
struct OutsideChange {
    enum class Kind { Added, Changed, Removed, Reloaded };
    Kind kind = Kind::Reloaded;
    RecordKey key = 0;  // 0 for Reloaded: the whole table may have changed
};

// What Table::writeKeyIf did.
enum class KeyedWrite {
    Done,     // written
    Gone,     // no record has the key: nothing written
    Refused,  // the stored record did not pass the check: nothing written
};

// Looks at a record's stored values before a conditional write.
using StoredCheck = std::function<bool(const Values& stored)>;

// Asked now and then while a batch is written, with the records written so
// far and the batch's size; answering false gives the batch up.
using BatchProgress = std::function<bool(int done, int total)>;

// Raised for a file that cannot be used as a record file (not one, damaged,
// unreadable), with a message that names the file. The file itself is never
// touched by the failed open.
class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Raised when the shared database cannot be reached (the server stopped, the
// network cut): nothing of the change was written, and the connection is
// tried again by the next use once the server is back.
class DatabaseUnreachable : public StoreError {
public:
    using StoreError::StoreError;
};

// Raised when the settings or the database itself rule the shared database
// out (a password in the settings, a database of a newer program, tables of
// the same names made by something else): nothing was read or written.
// userText says so in the operator's words.
class DatabaseRefused : public StoreError {
public:
    DatabaseRefused(const std::string& what, QString userText)
        : StoreError(what), userText_(std::move(userText)) {}
    const QString& userText() const { return userText_; }

private:
    QString userText_;
};

class RecordStore;

// A handle on one open record file: every operation acts on that file and no
// other. A handle outlives nothing: once its file is closed (or replaced by a
// copy out), each operation throws StoreError. A default handle names no file
// and throws too. Handles are cheap to copy.
class Table {
public:
    Table() = default;

    bool isValid() const { return !file_.expired(); }
    const QString& path() const { return path_; }

    int count() const;
    int fieldCount() const;
    QString fieldName(int n) const;    // from 1; empty when out of range
    FieldType fieldType(int n) const;  // Text when out of range
    Layout layout() const;

    void goTo(int recordNumber);  // 0 or past the end: cursor at end
    void first() { goTo(1); }
    void skip(int n = 1);
    bool atEnd() const { return position() == 0; }
    int position() const;  // 0 at end (always so when empty)

    // Field n of the current record. At a position with no record the value is
    // the field type's empty value ("" / empty bytes / false / invalid date);
    // a field number out of range gives an invalid QVariant.
    QVariant read(int n) const;
    QString readText(int n) const { return read(n).toString(); }
    Values readAll() const;
    // Field n of every record, in record order, as text (one query: for
    // walks that look at one or two fields of a large file). The cursor
    // does not move.
    QStringList readColumn(int n) const;
    // Every record in record order, read ahead as a walk of the cursor reads:
    // visit gets each record's number and values and answers whether to go
    // on. The values are one vector refilled for every record, in its own
    // memory where it can: a value kept beyond the call is a copy, which the
    // next record never changes. visit must not change the table. The cursor
    // does not move.
    using Visit = std::function<bool(int recordNumber, const Values& values)>;
    void walk(const Visit& visit) const;
    bool isDeleted() const;  // delete mark of the current record

    // Records by key. The cursor does not move, except that removeKey moves
    // it off the removed record to the next one.
    RecordKey key() const { return keyOf(position()); }  // the current record's; 0 at end
    RecordKey keyOf(int recordNumber) const;             // 0 out of range
    int recordOf(RecordKey key) const;                   // 0 when no record has it
    std::optional<Values> readKey(RecordKey key) const;  // nothing when no record has it
    // Overwrite or remove the record with the key; false, writing nothing,
    // when no record has it.
    bool modifyKey(RecordKey key, const Values& values);
    bool removeKey(RecordKey key);
    // Reads the record with the key and, when accept passes its stored
    // values, overwrites it with *values, or removes it when values is null:
    // the check and the write are one change, so no other program's change
    // comes between them (a shared database). before, when given, gets the
    // stored values whenever the record is there.
    KeyedWrite writeKeyIf(RecordKey key, const StoredCheck& accept, const Values* values,
                          Values* before = nullptr);

    // Changes: each one is a single transaction, on disk when it returns.
    // values must be in field order, each converted to its field's type;
    // missing trailing values are empty, extra ones are ignored. A marked
    // record stays counted and readable until the purge. modify and
    // markDeleted do nothing at end, and throw StoreError (changing nothing)
    // when the record is no longer in the file.
    void append(const Values& values) { appendAll({values}); }  // becomes the current record
    // Appends many records in one transaction; the last becomes current.
    void appendAll(const std::vector<Values>& records);
    // Overwrites the changed records and appends the new ones (changes first)
    // in one transaction: every one of them, or none. progress is asked while
    // the batch is written; when it answers false nothing is written and the
    // result is false. A change of a record number outside 1 .. count throws
    // StoreError, changing nothing. The cursor goes to the last appended record,
    // or stays where it was when nothing was appended. RecordStore::applyBatches
    // writes several files together.
    bool applyBatch(const std::vector<RecordChange>& changes, const std::vector<Values>& appended,
                    const BatchProgress& progress = {});
    void modify(const Values& values);  // the current record (keeps its mark)
    void markDeleted();                 // marks the current record
    void purge();                       // removes marked records, renumbers;
                                        // the cursor stays on its record or
                                        // moves to the next one kept
    void clear();                       // removes every record
    // From the current record on, the first record satisfying the condition
    // (an empty condition takes the current record): true with the cursor
    // there, else false (cursor at end).
    bool find(const Condition& condition);
    // From the current record on (none at end), the first record whose text
    // field equals value; trimmed compares the stored value with its leading
    // and trailing blanks (U+0020 and U+3000 spaces only) taken off. Returns
    // its number with the cursor there, else 0 with the cursor at end. Marked
    // records count. Answered through an index on the field, made the first
    // time. Throws StoreError for a field that is not text.
    int findEqual(int field, const QString& value, bool trimmed = false);
    // Field resultField (as readColumn gives it) of every record whose text
    // field keyField equals value, trimmed as for findEqual, in record order.
    // The cursor does not move. Throws StoreError for a bad field.
    QStringList columnWhereEqual(int resultField, int keyField, const QString& value, bool trimmed) const;
    // Writes a new record file at target (replacing an older one and its
    // companion) with the records that satisfy the condition (all without
    // one), restricted to the named fields in the given order (all without a
    // list); delete marks are copied too. This file's cursor stays where it
    // was. A target that is open in the same store is closed for the copy and
    // opened again afterwards (on its record 1; handles on the older file no
    // longer work). Throws StoreError for an unknown field name, for this
    // file or a file whose companion it would overwrite as target, or when
    // the target cannot be written.
    void copyOut(const QString& target, const Condition& condition = {}, const QStringList& fieldNames = {});

private:
    friend class RecordStore;
    Table(RecordStore* store, const std::shared_ptr<RecordSource>& file);
    RecordSource& file() const;  // throws StoreError when the file is gone

    RecordStore* store_ = nullptr;
    // The store owns the file; the handle only looks, checking that it is
    // still open before every use.
    std::weak_ptr<RecordSource> file_;
    RecordSource* raw_ = nullptr;
    QString path_;
};

// Puts a table's cursor back where it was when the guard ends, however the
// work in between ends (a failing file is told by the operation that failed).
class KeepCursor {
public:
    explicit KeepCursor(Table& table) : table_(table), position_(table.position()) {}
    ~KeepCursor() {
        try {
            table_.goTo(position_);
        } catch (const StoreError&) {
            // The cursor is lost with the file.
        }
    }
    KeepCursor(const KeepCursor&) = delete;
    KeepCursor& operator=(const KeepCursor&) = delete;
    // Record `removed` was deleted: the records after it moved up one.
    void recordRemoved(int removed) {
        if (position_ == removed)
            position_ = 0;
        else if (position_ > removed)
            --position_;
    }

private:
    Table& table_;
    int position_;
};

// One file's part of RecordStore::applyBatches.
struct FileBatch {
    Table table;
    std::vector<RecordChange> changes;
    std::vector<Values> appended;
};

class RecordStore {
public:
    RecordStore();
    ~RecordStore();
    RecordStore(const RecordStore&) = delete;
    RecordStore& operator=(const RecordStore&) = delete;

    // Opens the file at path and gives a handle on it. A missing file is
    // created empty with the given layout (the layout is ignored for an
    // existing file; an empty layout counts as none). Opening an open file
    // gives a handle on it as it is (its cursor stays). Throws StoreError; a
    // file that fails to open is left untouched, and the files open before
    // stay open as they were.
    Table open(const QString& path, const Layout& layout);
    // Opens an existing record file, whatever its layout, as a file that may
    // come from outside the program: read within bounds, and refused unless
    // its keys leave ample room to add records (see store::Origin). Throws
    // StoreError.
    Table open(const QString& path);
    // The open file at path; throws StoreError when it is not open (it is
    // never opened by this).
    Table table(const QString& path) const;
    // Closes the file; every handle on it stops working.
    void close(const QString& path);
    void closeAll();
    bool isOpen(const QString& path) const;

    // Table::applyBatch over several open files (of this store or another):
    // every file's batch is written in a transaction of its own, all of them
    // held open until every batch is written, then committed in the order
    // given. A failure, or a false from progress (asked with the records of
    // all batches together), before the commits changes no file: each file
    // stays byte for byte as it was. Only a program stopped between two
    // commits can leave the earlier files changed and the later ones not.
    // Throws StoreError (a file given twice, a record number outside its
    // file, a file that fails).
    static bool applyBatches(const std::vector<FileBatch>& batches, const BatchProgress& progress = {});

    // --- Shared database ---
    // A data folder whose settings file names a database (section
    // [database], key connection) keeps its shared tables there: open() of
    // "khb.edb", "qyb.edb", "yhb.edb" or "bcxx.edb" in that folder opens the
    // database's table (made, with the others, in a database that has none).
    // True while a table of a database is open.
    bool usesDatabase() const;
    // What other desks changed in the open tables since the last call, by
    // path (only database tables ever have such changes). Called from the
    // event loop, never in the middle of a walk: until then record numbers
    // hold still.
    std::vector<std::pair<QString, std::vector<OutsideChange>>> takeOutsideChanges();

private:
    friend class Table;
    void copyOutFrom(RecordSource* source, const QString& target, const Condition& condition,
                     const QStringList& fieldNames);
    std::shared_ptr<pg::Connection> connectionTo(const QString& conninfo);
    std::map<QString, std::shared_ptr<RecordSource>> files_;        // by clean absolute path
    std::map<QString, std::weak_ptr<pg::Connection>> connections_;  // by connection string
};

// The companion file that holds a record file's byte-array values: the
// record file's path with the extension ".edt" ("x/khb.edb" -> "x/khb.edt").
QString companionPath(const QString& recordFilePath);

}  // namespace store
