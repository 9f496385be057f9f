#include "reports/record_source_model.h"

#include <QBuffer>
#include <QImageReader>
#include <QMetaObject>

namespace reports {

namespace {
constexpr int kKeptThumbnails = 512;
}

RecordSourceModel::RecordSourceModel(QObject* parent) : QAbstractTableModel(parent) {}

void RecordSourceModel::setTable(store::Table table) {
    beginResetModel();
    thumbnails_.clear();
    failed_ = false;
    try {
        pages_ = RecordPages(std::move(table));
    } catch (const store::StoreError& e) {
        pages_ = RecordPages();
        fail(QString::fromStdString(e.what()));
    }
    endResetModel();
}

void RecordSourceModel::refresh() {
    beginResetModel();
    thumbnails_.clear();
    failed_ = false;
    try {
        pages_.refresh();
    } catch (const store::StoreError& e) {
        pages_ = RecordPages();
        fail(QString::fromStdString(e.what()));
    }
    endResetModel();
}

int RecordSourceModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : pages_.count();
}

int RecordSourceModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : pages_.fieldCount();
}

void RecordSourceModel::fail(const QString& what) const {
    if (failed_) return;
    failed_ = true;
    auto* self = const_cast<RecordSourceModel*>(this);
    QMetaObject::invokeMethod(
        self, [self, what] { emit self->readFailed(what); }, Qt::QueuedConnection);
}

QImage RecordSourceModel::thumbnail(const QByteArray& bytes, int height) {
    if (bytes.isEmpty()) return QImage();
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (size.isValid() && size.height() > 0) {
        const int w = std::max(1, size.width() * height / size.height());
        reader.setScaledSize(QSize(w, height));
    }
    return reader.read();
}

QVariant RecordSourceModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || failed_) return QVariant();
    const int record = index.row() + 1;
    const int field = index.column() + 1;
    const bool picture = pages_.fieldType(field) == store::FieldType::Bytes;
    try {
        switch (role) {
            case Qt::DisplayRole:
                return picture ? QVariant() : QVariant(pages_.text(record, field));
            case Qt::DecorationRole: {
                if (!picture) return QVariant();
                const qint64 key = qint64(record) << 16 | field;
                auto it = thumbnails_.constFind(key);
                if (it == thumbnails_.constEnd()) {
                    if (thumbnails_.size() >= kKeptThumbnails) thumbnails_.clear();
                    it = thumbnails_.insert(key, thumbnail(pages_.bytes(record, field)));
                }
                return it->isNull() ? QVariant() : QVariant(*it);
            }
            case Qt::TextAlignmentRole:
                return QVariant(int(Qt::AlignLeft | Qt::AlignVCenter));
            default:
                return QVariant();
        }
    } catch (const store::StoreError& e) {
        fail(QString::fromStdString(e.what()));
        return QVariant();
    }
}

QVariant RecordSourceModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, orientation, role);
    if (orientation == Qt::Horizontal) return pages_.fieldName(section + 1);
    return section + 1;
}

}  // namespace reports
