#pragma once
// Record files: every table of the program lives in one of these.
//
// A record file is identified by its full path; the same path opens, selects
// and closes it. Several files can be open at once; one is current, and every
// record operation acts on the current one. Records are numbered from 1 in
// record order; fields are numbered from 1 in layout order.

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
};

// The fields of a record file, in order.
using Layout = std::vector<FieldDef>;

// One record's values in field order. Text is a QString, Bytes a QByteArray,
// Logical a bool and DateTime a QDateTime.
using Values = std::vector<QVariant>;

// A record as seen by a find or copy-out condition.
class RecordView {
public:
    RecordView(const Layout& layout, const Values& values) : layout_(layout), values_(values) {}
    int fieldCount() const { return int(values_.size()); }
    // Field n (from 1); an invalid number gives an invalid QVariant.
    QVariant field(int n) const;
    QString text(int n) const { return field(n).toString(); }
    const Layout& layout() const { return layout_; }

private:
    const Layout& layout_;
    const Values& values_;
};

using Condition = std::function<bool(const RecordView&)>;

// Raised for a file that cannot be used as a record file (not one, damaged,
// unreadable). The file itself is never touched by the failed open.
class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class RecordFile;

class RecordStore {
public:
    RecordStore();
    ~RecordStore();
    RecordStore(const RecordStore&) = delete;
    RecordStore& operator=(const RecordStore&) = delete;

    // Opens the file at path and makes it current. A missing file is created
    // empty with the given layout (the layout is ignored for an existing file).
    // Opening an open file only makes it current. Throws StoreError.
    void open(const QString& path, const Layout& layout);
    // Opens an existing record file, whatever its layout. Throws StoreError.
    void open(const QString& path);
    // Makes the file current; opens it first when it was closed (it must exist
    // or have been opened with a layout before). Returns false when it cannot.
    bool select(const QString& path);
    void close(const QString& path);
    void closeAll();
    bool isOpen(const QString& path) const;
    // Path of the current file; empty when none.
    QString currentPath() const;

    // Everything below acts on the current file. With no current file the
    // queries give 0 / empty / true (at end) and the changes do nothing.
    int count() const;
    int fieldCount() const;
    QString fieldName(int n) const;      // from 1; empty when out of range
    FieldType fieldType(int n) const;
    Layout layout() const;

    void goTo(int recordNumber);         // 0 or past the end: cursor at end
    void first();
    void skip(int n = 1);
    bool atEnd() const;
    int position() const;                // 0 when the file is empty

    // Field n of the current record. At a position with no record the value is
    // the field type's empty value ("" / empty bytes / false / invalid date).
    QVariant read(int n) const;
    QString readText(int n) const { return read(n).toString(); }
    Values readAll() const;
    bool isDeleted() const;              // delete mark of the current record

    // Changes: each one is a single transaction, on disk when it returns.
    // values must be in field order; missing trailing values are empty.
    void append(const Values& values);   // becomes the current record
    void modify(const Values& values);   // the current record
    void markDeleted();                  // marks the current record
    void purge();                        // removes marked records, renumbers
    void clear();                        // removes every record

    // From the current record on, the first record satisfying the condition:
    // true with the cursor there, else false (cursor at end).
    bool find(const Condition& condition);

    // Writes a new record file at target (replacing an older one and its
    // companion) with the records that satisfy the condition (all without
    // one), restricted to the named fields in the given order (all without a
    // list). The current file and cursor stay as they were.
    void copyOut(const QString& target, const Condition& condition = {},
                 const QStringList& fieldNames = {});

private:
    RecordFile* current() const;
    std::map<QString, std::unique_ptr<RecordFile>> files_;
    std::map<QString, Layout> knownLayouts_;
    QString currentPath_;
};

// The companion file that holds a record file's byte-array values.
QString companionPath(const QString& recordFilePath);

}  // namespace store
