#pragma once
// One open record file: its connection, its cursor and the in-memory map from
// record number to row. RecordStore keeps one of these per open path.
//
// On disk a record file is an SQLite database marked with this program's
// application id. It holds the field names and types (dv_fields) and one row
// per record (records: rid, delete mark, one column per field that is not a
// byte array). Byte-array fields live in the companion file (".edt"), an SQLite
// database of its own (blobs: rid, one column per byte-array field) that is
// attached to the same connection, so one transaction covers both files. Both
// files carry the same random pair id, so a record file never reads another
// file's companion. The files are data and nothing else: a file whose schema
// holds anything but these tables and the lookup indexes (a view, a trigger,
// a table or index of its own, a table of other columns) is refused as
// damaged before a record is read.
//
// A record file from outside the program is checked before SQLite evaluates
// anything in it, within bounds (see Origin).

#include "store/record_source.h"
#include "store/record_store.h"
#include "store/sqlite_db.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace store {

// Where a record file comes from. The program's own tables (the data
// folder's, opened with their layout) are opened as they are. A file from
// outside the program (one a backup or a restored folder holds, one named to
// a tool: any file opened without a layout) is read within bounds: its schema
// is read first, within bounds of its own (no statement longer, no
// expression deeper, no table wider and no more entries than a record file
// has), and compared with what this program makes; then everything else may
// take work in proportion to the files' size only. Its keys must leave ample
// room for records to be added (kMaxOutsideKey).
enum class Origin { Own, Outside };

// The greatest key, and key counter, a record file from outside may have
// come to: 2^53, beyond any real table by far and far below where keys run
// out (2^63 - 1), so that what is taken in can always be added to.
inline constexpr long long kMaxOutsideKey = 1LL << 53;

// Checks a record file from outside before anything in it is used, changing
// nothing, all in one read of the file: its schema first (anything this
// program does not make, or makes with other SQL, refuses it before SQLite
// evaluates any of it), then its field list and keys, then SQLite's
// integrity check of every page and index. Returns its layout. Throws
// StoreError naming path.
Layout checkOutsideRecordFile(const QString& path);
// The same for a companion on its own, against the byte-array fields of
// the layout its record file has.
void checkOutsideCompanion(const QString& path, const Layout& layout);

// Writes a new record file at target (and its companion) record by record;
// commit() puts it in place over an older pair, as a replacement (see
// RecordFile::create). Until then the target is untouched; a writer dropped
// unfinished removes what it wrote. Throws StoreError.
class RecordFileWriter {
public:
    RecordFileWriter(const QString& target, const Layout& layout);
    ~RecordFileWriter();
    RecordFileWriter(const RecordFileWriter&) = delete;
    RecordFileWriter& operator=(const RecordFileWriter&) = delete;
    void add(const Values& values, bool deleted);
    void commit();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The fields a copy out keeps: their indexes (from 0) in the source layout,
// in the order named (all without names), their layout, and whether a byte
// array is among them. Throws StoreError, naming path, for an unknown name.
struct PickedFields {
    std::vector<std::size_t> fields;
    Layout layout;
    bool needBytes = false;
};
PickedFields pickFields(const Layout& layout, const QStringList& fieldNames, const QString& path);

class RecordFile : public RecordSource {
public:
    // Opens an existing record file. Throws StoreError; a file that cannot be
    // used is left exactly as it was.
    explicit RecordFile(const QString& path, Origin origin = Origin::Outside);
    ~RecordFile() override;
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    // Writes an empty record file (and companion) with the layout at path,
    // replacing any older pair there. Throws StoreError. A replacement (this
    // one, or a copyOut's) writes the new pair beside the old one and renames
    // each file over its older namesake: a program stopped at any moment
    // leaves the older pair or the newer one, never an empty table.
    // lastKey: the keys of the records added later go on after it (those of
    // an older file emptied this way are never given again).
    static void create(const QString& path, const Layout& layout, long long lastKey = 0);
    // Settles a replacement of the pair at path that was cut off: one cut off
    // once its new files were complete is finished, the leftovers of one cut
    // off before are removed. Done before a record file is opened or
    // replaced. Throws StoreError when the files cannot be moved or removed.
    static void finishReplacement(const QString& path);

    const QString& path() const override { return path_; }
    const Layout& layout() const override { return layout_; }
    int count() const override { return int(rowids_.size()); }

    int position() const override { return pos_; }
    void goTo(int recordNumber) override;
    void skip(int n) override;

    QVariant read(int field) const override;
    Values readAll() const override;
    // Keys: the rid of each record. A rid is never given twice in one file,
    // so a key names the same record, or none, whatever else is added,
    // changed or removed (the last rid given is kept in dv_file).
    long long keyOf(int recordNumber) const override;  // 0 out of range
    // The last key given in this file (0 before the first).
    long long lastKey() const { return lastRid_; }
    int recordOfKey(long long key) const override;  // 0 when not in the file
    Values recordValues(int recordNumber) const override;
    // The record with this key: overwritten, or removed (whatever its mark;
    // the cursor stays on its record or moves to the next one). False, and
    // nothing written, when no record has the key.
    bool modifyKey(long long key, const Values& values) override;
    bool removeKey(long long key) override;
    QStringList readColumn(int field) const override;
    void walk(const Table::Visit& visit) const override;
    // Field (from 1) of any record, without moving the cursor; byte arrays
    // are read only when asked for.
    QVariant fieldOf(int recordNumber, int field) const override;
    bool isDeleted() const override;

    void append(const std::vector<Values>& records) override;
    // A batch (RecordStore::applyBatches): opened with a write transaction,
    // written, then committed or rolled back. writeBatch asks proceed() after
    // each record and stops, answering false, when it says no. Record numbers
    // of changes are checked by the caller.
    void beginBatch() override;
    bool writeBatch(const std::vector<RecordChange>& changes, const std::vector<Values>& appended,
                    const std::function<bool()>& proceed) override;
    void commitBatch() override;
    void rollbackBatch() override;  // never throws
    // modify and markDeleted throw StoreError, and change nothing, when the
    // record is no longer in the file.
    void modify(const Values& values) override;
    void markDeleted() override;
    void purge() override;
    void clear() override;
    bool find(const Condition& condition) override;
    void copyOut(const QString& target, const Condition& condition,
                 const QStringList& fieldNames) const override;
    // The check and the write in one transaction of the file.
    KeyedWrite writeKeyIf(long long key, const StoredCheck& accept, const Values* values,
                          Values* before) override;

    // Lookups by value of a text field, answered through an index on the
    // field ("dv_lookup_f<n>"), or on the field with its leading and trailing
    // blanks (U+0020, U+3000) trimmed ("dv_lookup_f<n>_trim"). A lookup that
    // reads text field r of the records found has an index of its own on the
    // key, the rid and field r ("dv_lookup_f<n>[_trim]_f<r>"), so it reads
    // that index alone, however the records lie in the file. Each index is
    // made the first time it is needed, as a change of its own; a file where
    // it cannot be made is searched without it, with the same answers. A
    // field that is not a text field throws StoreError.
    //
    // From the current record on (none at end), the first record whose field
    // equals value: its number with the cursor there, else 0 with the cursor
    // at end.
    int findEqual(int field, const QString& value, bool trimmed) override;
    // Field resultField (as readColumn gives it) of every record whose
    // keyField equals value, in record order. The cursor does not move.
    QStringList columnWhereEqual(int resultField, int keyField, const QString& value, bool trimmed) override;
    // How SQLite runs such a lookup now (its query plan, one line per step):
    // the first-record search, or with a resultField the column one. Makes
    // no index.
    QStringList lookupPlan(int keyField, const QString& value, bool trimmed, int resultField = 0) const;

private:
    // A run of consecutive records read in one query and kept until the next
    // change. A walk in record order reads the file batch by batch. Values are
    // kept as the file's raw bytes and become QVariants only when read. Byte
    // arrays are read when first asked for, from that record on to the end of
    // the batch or until a memory budget is spent, whichever comes first.
    struct Cell {
        long long value = 0;  // offset into chars, or the logical value
        int size = -1;        // bytes in chars; -1 for NULL
    };
    struct Batch {
        int first = 0;  // record number of the first record held; 0 when empty
        int records = 0;
        std::string chars;
        std::vector<Cell> cells;        // records x mainFields_
        std::vector<QByteArray> bytes;  // records x byteFields_
        int bytesFirst = 0;             // records bytesFirst .. bytesEnd - 1
        int bytesEnd = 0;               // have their byte arrays in bytes
        int end() const { return first + records; }
        bool holds(int n) const { return first > 0 && n >= first && n < end(); }
        bool holdsBytes(int n) const { return n >= bytesFirst && n < bytesEnd; }
    };

    void loadRecordMap();
    // Makes the batch hold the record (and its byte arrays when asked for).
    void fetch(int recordNumber, bool withBytes) const;
    void fetchBatch(int recordNumber) const;
    void fetchBytes(int recordNumber) const;
    // Field index (from 0) of a record the batch holds.
    QVariant value(int recordNumber, int fieldIndex) const;
    // The same into v, a text in v's own string where it can.
    void refill(QVariant& v, int recordNumber, int fieldIndex) const;
    Values values(int recordNumber) const;
    void invalidate() const;

    // The last rid given before count more are; writes the new last one into
    // dv_file within the open transaction (lastRid_ follows once committed).
    long long ridsAfter(long long count);

    // Throws StoreError unless the last change touched exactly one row.
    void requireOneRowChanged() const;

    // Checks a lookup's key field; throws StoreError for one that is not text.
    void checkKeyField(int field) const;
    // The field a column lookup's own index holds: resultField when it is a
    // text field, else 0 (the lookup goes through the key's index).
    int columnIndexField(int resultField) const;
    bool hasIndex(const QString& name) const;
    // Makes the lookup index on the key, with resultField when not 0 (once
    // per open file and index); true when the file has it.
    bool ensureLookupIndex(int field, bool trimmed, int resultField);
    // The SQL of a lookup (resultField 0: the first-record search) and its
    // prepared statement, kept while the file is open: ?1 the value, and for
    // the first-record search ?2 the rid to start from. columnIndex: a text
    // result is read from its own index, which the file has.
    QString lookupQuery(int resultField, int keyField, bool trimmed, bool emptyValue, bool columnIndex) const;
    sql::Statement& lookupStatement(int resultField, int keyField, bool trimmed, bool emptyValue,
                                    bool columnIndex);
    // Record number of a rid in rowids_; throws when the map does not hold it.
    int recordOf(long long rid) const;

    QString path_;
    Layout layout_;
    std::vector<int> mainFields_;  // field indexes (from 0) stored in the record file
    std::vector<int> byteFields_;  // field indexes (from 0) stored in the companion
    std::vector<int> slots_;       // field index -> its place in mainFields_ or byteFields_

    std::unique_ptr<sql::Database> db_;
    mutable sql::Statement selectRows_;
    mutable sql::Statement selectBytes_;
    sql::Statement insertRow_;
    sql::Statement updateRow_;
    sql::Statement putBytes_;
    sql::Statement markRow_;

    std::vector<long long> rowids_;  // record number - 1 -> rid (ascending)
    long long lastRid_ = 0;          // the greatest rid ever given in the file
    sql::Statement setLastRid_;
    std::vector<unsigned char> deleted_;  // record number - 1 -> delete mark
    int pos_ = 0;                         // 0: at end
    int batchAppended_ = 0;               // records appended by the open batch
    mutable Batch batch_;

    // Lookup indexes (key field, trimmed, result field or 0): true when the
    // file has it, false when it is done without while the file stays open
    // because it could not be made.
    std::map<std::tuple<int, bool, int>, bool> lookupIndexes_;
    // Prepared lookups by (result field or 0, key field, trimmed, empty
    // value, through the column index).
    std::map<std::tuple<int, int, bool, bool, bool>, sql::Statement> lookups_;
};

}  // namespace store
