#pragma once
// The customers of the icon page as a list model: one item per customer
// record, in record order, captioned with the company name. Filling it only
// counts the records; the names are read a page of records at a time when the
// view asks for them, so 100,000 customers fill as fast as 1,000. The
// table's cursor is back where it was after every read (the customer form
// shows the current record of the same table).
//
// A file that fails while the view reads it shows empty captions and is
// announced once with readFailed (queued, never from inside a paint).

#include "store/record_store.h"

#include <QAbstractListModel>
#include <QIcon>
#include <QStringList>

#include <list>

namespace customers {

class IconListModel : public QAbstractListModel {
    Q_OBJECT
public:
    // The record number of an item (Qt::UserRole).
    static constexpr int RecordRole = Qt::UserRole;
    static constexpr int kPageRecords = 64;
    static constexpr int kKeptPages = 32;

    explicit IconListModel(QObject* parent = nullptr);

    // Every item shows this picture.
    void setIcon(const QIcon& icon) { icon_ = icon; }
    // Replaces the items by the customers of the table. Counts first and
    // changes the list only when that succeeded (throws StoreError).
    void fill(const store::Table& customers);
    void clear();

    // Item row stands for record row + 1.
    static int recordOfRow(int row) { return row + 1; }
    // The caption of item row (empty outside the items). Throws StoreError.
    QString name(int row) const;
    // Queries of pages of names made since the last fill.
    int pageReads() const { return pageReads_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

signals:
    void readFailed(const QString& what);

private:
    struct Page {
        int first = 0;  // record number of its first record
        QStringList names;
    };
    const Page& page(int record) const;
    void fail(const QString& what) const;

    store::Table table_;
    int count_ = 0;
    QIcon icon_;
    mutable std::list<Page> pages_;  // most recently used first
    mutable int pageReads_ = 0;
    mutable bool failed_ = false;
};

}  // namespace customers
