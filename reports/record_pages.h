#pragma once
// Reading a record file for a grid a page of records at a time: only the
// records asked for are read, a few pages are kept, and the table's cursor is
// back where it was after every read (a form that shows the current record
// of the same table is not disturbed). Byte arrays are read only when asked
// for, apart from the texts.

#include "store/record_store.h"

#include <QByteArray>
#include <QString>

#include <list>
#include <vector>

namespace reports {

class RecordPages {
public:
    static constexpr int kPageRecords = 64;
    static constexpr int kKeptPages = 32;

    RecordPages() = default;
    explicit RecordPages(store::Table table);

    // True when it reads a table (false for none).
    bool hasTable() const { return table_.isValid(); }
    const store::Table& table() const { return table_; }
    // Records and fields as counted when the table was set or refreshed.
    int count() const { return count_; }
    int fieldCount() const { return int(layout_.size()); }
    QString fieldName(int field) const;
    store::FieldType fieldType(int field) const;

    // Field `field` of record `record` as text: texts as stored, logical
    // values as 是/否, date-times as "yyyy-MM-dd hh:mm:ss", byte arrays as "".
    // Empty outside the records and fields. Throws StoreError when the file
    // fails.
    QString text(int record, int field) const;
    // The bytes of a byte-array field; empty for other fields and outside.
    QByteArray bytes(int record, int field) const;

    // Counts again and forgets what was read (after the table changed).
    void refresh();
    // Queries made so far (one per page of texts, one per page of byte arrays).
    int pageReads() const { return pageReads_; }

    static QString textOf(const QVariant& value, store::FieldType type);

private:
    struct Page {
        int first = 0;  // record number of the first record
        int records = 0;
        std::vector<QString> texts;     // records x fields
        std::vector<QByteArray> bytes;  // records x fields, when read
        bool bytesRead = false;
    };
    Page& page(int record, bool withBytes) const;

    store::Table table_;
    store::Layout layout_;
    int count_ = 0;
    mutable std::list<Page> pages_;  // most recently used first
    mutable int pageReads_ = 0;
};

}  // namespace reports
