#pragma once
// What a Table works on: the records of one table, wherever they are kept.
// Two kinds exist: a record file on this machine (RecordFile, SQLite) and a
// table of a shared database (DatabaseTable, PostgreSQL). Both give the same
// answers to the same calls: record numbers from 1 in key order, one cursor,
// delete marks, keys that are never given twice.
//
// A source shared with other programs (the database) changes under this one
// only when takeOutsideChanges() is called: between two such calls the record
// numbers and the cursor move only by this program's own changes, so a loop
// over the records sees a table that holds still. One exception: a findEqual
// that finds a record another program added since takes it in at once (the
// operator looked for it), after the records before it.

#include "store/record_store.h"

#include <functional>
#include <vector>

namespace store {

class RecordSource {
public:
    virtual ~RecordSource() = default;

    // The record file's path, or the path a database table stands for.
    virtual const QString& path() const = 0;
    virtual const Layout& layout() const = 0;
    virtual int count() const = 0;

    virtual int position() const = 0;
    virtual void goTo(int recordNumber) = 0;
    virtual void skip(int n) = 0;

    virtual QVariant read(int field) const = 0;
    virtual Values readAll() const = 0;
    virtual long long keyOf(int recordNumber) const = 0;  // 0 out of range
    virtual int recordOfKey(long long key) const = 0;     // 0 when not there
    virtual Values recordValues(int recordNumber) const = 0;
    virtual bool modifyKey(long long key, const Values& values) = 0;
    virtual bool removeKey(long long key) = 0;
    // Table::writeKeyIf.
    virtual KeyedWrite writeKeyIf(long long key, const StoredCheck& accept, const Values* values,
                                  Values* before) = 0;
    virtual QStringList readColumn(int field) const = 0;
    // Table::walk; by default one record at a time through recordValues.
    virtual void walk(const Table::Visit& visit) const {
        for (int n = 1; n <= count(); ++n)
            if (!visit(n, recordValues(n))) return;
    }
    virtual QVariant fieldOf(int recordNumber, int field) const = 0;
    virtual bool isDeleted() const = 0;

    virtual void append(const std::vector<Values>& records) = 0;
    virtual void beginBatch() = 0;
    virtual bool writeBatch(const std::vector<RecordChange>& changes, const std::vector<Values>& appended,
                            const std::function<bool()>& proceed) = 0;
    virtual void commitBatch() = 0;
    virtual void rollbackBatch() = 0;  // never throws
    virtual void modify(const Values& values) = 0;
    virtual void markDeleted() = 0;
    virtual void purge() = 0;
    virtual void clear() = 0;
    virtual bool find(const Condition& condition) = 0;
    virtual int findEqual(int field, const QString& value, bool trimmed) = 0;
    virtual QStringList columnWhereEqual(int resultField, int keyField, const QString& value,
                                         bool trimmed) = 0;
    // Writes a record file at target with the records satisfying the
    // condition, restricted to the picked fields (see Table::copyOut).
    virtual void copyOut(const QString& target, const Condition& condition,
                         const QStringList& fieldNames) const = 0;

    // Takes in what other programs changed since the last call, and says
    // what. A record file has no other writer while it is open: nothing.
    virtual std::vector<OutsideChange> takeOutsideChanges() { return {}; }
};

}  // namespace store
