#pragma once
// A table of the shared database, worked like a record file (see
// RecordSource): the customers, regions, operators and persons in charge of
// an office whose desks share them.
//
// In the database each table has a row per record: rid (the key, given by
// the database, so that no two desks give the same one), version (counted up
// by every change), deleted (the delete mark) and one column per field, named
// f1, f2 ... (text for texts and dates, bytea for byte arrays, boolean for
// logicals). Record order is key order. A table whose columns are not these
// (another role changed one) is refused when it is opened. Triggers send a
// notice of every change on the channel of the table's schema, which the
// other desks take in through takeOutsideChanges(): a notice names keys, and
// the desk reads what the table holds of them.
//
// A desk keeps the keys and marks of the table in memory, as a record file
// does, and reads values batch by batch as a walk asks for them. Keys it
// writes inside a transaction are taken in once the transaction is committed.

#include "store/database.h"
#include "store/record_source.h"

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace store {

// The version of the tables this program makes in a database. Version 1
// (tables of an earlier program) is brought up to date when it is met.
inline constexpr int kDatabaseSchemaVersion = 2;

// The files whose tables an office shares ("khb.edb", "qyb.edb", "yhb.edb",
// "bcxx.edb", and the imports "drjl.edb"); the query result and the print
// columns stay on each desk.
bool isSharedTable(const QString& fileName);
// The table of such a file in the database ("khb.edb" -> "khb"); empty for
// any other name.
QString databaseTableOf(const QString& fileName);
// The connection string the settings file of a data folder names for its
// database (section [database], key connection); empty for a folder that
// keeps its tables in record files. A connection string that carries a
// password is refused (StoreError): passwords belong in libpq's password
// file or service file, never in the settings.
QString databaseConnectionOf(const QString& dataDir);
// The version of the program's tables in the database; 0 when it has none.
int databaseSchemaVersion(pg::Connection& db);
// Makes the program's tables (all of them, empty) in a database that has none.
// Throws StoreError when it has them already, or holds a newer version.
void createDatabaseTables(pg::Connection& db);
// Checks that the database holds the program's tables in this version: makes
// them when makeMissing and it has none, and brings those of an earlier
// version up to date. Throws StoreError otherwise (a newer version is refused
// before anything is read or written).
void checkDatabaseTables(pg::Connection& db, bool makeMissing);

// A column of a table as the program makes it: its name and its type as
// PostgreSQL names it ("bigint", "text" ...).
struct ColumnDef {
    QString name;
    QString type;
};
// The columns of the table of a shared file, in order; empty for any other
// name.
std::vector<ColumnDef> databaseColumnsOf(const QString& fileName);
// Checks that the table the program's statements name is a table with
// exactly these columns, in order. Throws DatabaseRefused, in the operator's
// words, for one that differs (a column of another type, missing or more).
void checkTableColumns(pg::Connection& db, const QString& table, const std::vector<ColumnDef>& expected);

class DatabaseTable : public RecordSource {
public:
    // The table of fileName in the database, standing for the path (the file
    // it replaces in the data folder). Throws StoreError.
    DatabaseTable(std::shared_ptr<pg::Connection> db, const QString& path, const QString& fileName);
    ~DatabaseTable() override;

    const QString& path() const override { return path_; }
    const Layout& layout() const override { return layout_; }
    int count() const override { return int(rids_.size()); }

    int position() const override { return pos_; }
    void goTo(int recordNumber) override;
    void skip(int n) override;

    QVariant read(int field) const override;
    Values readAll() const override;
    long long keyOf(int recordNumber) const override;
    int recordOfKey(long long key) const override;
    Values recordValues(int recordNumber) const override;
    bool modifyKey(long long key, const Values& values) override;
    bool removeKey(long long key) override;
    KeyedWrite writeKeyIf(long long key, const StoredCheck& accept, const Values* values,
                          Values* before) override;
    QStringList readColumn(int field) const override;
    QVariant fieldOf(int recordNumber, int field) const override;
    bool isDeleted() const override;

    void append(const std::vector<Values>& records) override;
    void beginBatch() override;
    bool writeBatch(const std::vector<RecordChange>& changes, const std::vector<Values>& appended,
                    const std::function<bool()>& proceed) override;
    void commitBatch() override;
    void rollbackBatch() override;
    void modify(const Values& values) override;
    void markDeleted() override;
    void purge() override;
    void clear() override;
    bool find(const Condition& condition) override;
    int findEqual(int field, const QString& value, bool trimmed) override;
    QStringList columnWhereEqual(int resultField, int keyField, const QString& value, bool trimmed) override;
    void copyOut(const QString& target, const Condition& condition,
                 const QStringList& fieldNames) const override;

    std::vector<OutsideChange> takeOutsideChanges() override;

    // Inserts records with the keys and marks they had elsewhere (a copy of
    // a table), in the open transaction; later keys go on after the greatest.
    void insertKeyed(const std::vector<Values>& records,
                     const std::vector<std::pair<long long, bool>>& keysAndMarks);

    pg::Connection& connection() const { return *db_; }
    const QString& tableName() const { return table_; }

private:
    void loadKeys();
    // Inserts the records and gives their keys, in order (within the open
    // transaction, or one of its own).
    std::vector<long long> insert(const std::vector<Values>& records, const std::function<bool()>& proceed,
                                  const std::vector<std::pair<long long, bool>>* keyed = nullptr);
    void update(long long key, const Values& values);
    // Puts a key the database holds into the map (another desk's record that
    // a lookup met before its notice came); its record number.
    int know(long long key, bool deleted);
    void forget(long long key);
    // The values of a record as the database holds it (all fields); nothing
    // when it is gone.
    std::optional<Values> fetchRecord(long long key, bool lock) const;
    // Makes the batch hold the record.
    void fetch(int recordNumber, bool withBytes) const;
    QVariant cached(int recordNumber, int fieldIndex) const;
    void invalidate() const;
    QString selectList(bool withBytes) const;
    Values decode(const pg::Result& r, int row, int firstColumn, bool withBytes) const;
    std::vector<pg::Param> params(const Values& values) const;
    void checkKeyField(int field) const;
    void ensureIndex(int field, bool trimmed);
    QString keyExpression(int field, bool trimmed) const;
    // Reads the keys the notices named and takes in what the table holds
    // of them.
    void readAgain(const std::set<long long>& keys, std::vector<OutsideChange>& out);
    // Runs step once the connection's open transaction is committed (now,
    // when none is open); never when the table is gone by then.
    void whenCommitted(std::function<void()> step);

    std::shared_ptr<pg::Connection> db_;
    QString path_;
    QString table_;
    Layout layout_;
    std::vector<long long> rids_;       // record number - 1 -> key (ascending)
    std::vector<unsigned char> marks_;  // record number - 1 -> delete mark
    int pos_ = 0;
    int generation_ = 0;
    std::vector<long long> batchKeys_;  // appended by the open batch

    // Values of a run of records, read in one query.
    struct Batch {
        int first = 0;  // record number of the first; 0 when empty
        bool withBytes = false;
        std::vector<std::optional<Values>> rows;  // nothing: gone from the database
    };
    mutable Batch batch_;
    std::set<std::pair<int, bool>> indexes_;                 // lookups whose index was tried
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // for the steps waiting on a commit
};

}  // namespace store
