#include "customers/icon_list_model.h"

#include "store/tables.h"

#include <QMetaObject>

#include <algorithm>

namespace customers {

IconListModel::IconListModel(QObject* parent) : QAbstractListModel(parent) {}

void IconListModel::fill(const store::Table& customers) {
    const int count = customers.count();
    beginResetModel();
    table_ = customers;
    count_ = count;
    pages_.clear();
    pageReads_ = 0;
    failed_ = false;
    endResetModel();
}

void IconListModel::clear() {
    beginResetModel();
    table_ = store::Table();
    count_ = 0;
    pages_.clear();
    failed_ = false;
    endResetModel();
}

const IconListModel::Page& IconListModel::page(int record) const {
    const int first = (record - 1) / kPageRecords * kPageRecords + 1;
    auto it = std::find_if(pages_.begin(), pages_.end(), [first](const Page& p) { return p.first == first; });
    if (it == pages_.end()) {
        Page p;
        p.first = first;
        const int records = std::min(kPageRecords, count_ - first + 1);
        store::Table table = table_;
        {
            store::KeepCursor keep(table);
            for (int i = 0; i < records; ++i) {
                table.goTo(first + i);
                p.names << table.readText(store::customer::Name);
            }
        }
        ++pageReads_;
        pages_.push_front(std::move(p));
        if (int(pages_.size()) > kKeptPages) pages_.pop_back();
        it = pages_.begin();
    } else if (it != pages_.begin()) {
        pages_.splice(pages_.begin(), pages_, it);
        it = pages_.begin();
    }
    return *it;
}

QString IconListModel::name(int row) const {
    if (row < 0 || row >= count_) return QString();
    const int record = recordOfRow(row);
    const Page& p = page(record);
    const int i = record - p.first;
    return i < p.names.size() ? p.names[i] : QString();
}

void IconListModel::fail(const QString& what) const {
    if (failed_) return;
    failed_ = true;
    auto* self = const_cast<IconListModel*>(this);
    QMetaObject::invokeMethod(
        self, [self, what] { emit self->readFailed(what); }, Qt::QueuedConnection);
}

int IconListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count_; }

QVariant IconListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= count_) return QVariant();
    switch (role) {
        case Qt::DisplayRole:
            if (failed_) return QString();
            try {
                return name(index.row());
            } catch (const store::StoreError& e) {
                fail(QString::fromStdString(e.what()));
                return QString();
            }
        case Qt::DecorationRole:
            return icon_.isNull() ? QVariant() : QVariant(icon_);
        case RecordRole:
            return recordOfRow(index.row());
        default:
            return QVariant();
    }
}

}  // namespace customers
