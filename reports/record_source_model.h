#pragma once
// A record file as a table model for a grid view: one row per record, one
// column per field, the stored field names as column headers and the record
// numbers as row headers. It reads only what the view asks for, a page of
// records at a time (RecordPages); 100,000 records open as fast as 1,000.
// Byte-array fields (photos) show as a small picture.
//
// A file that fails while the view reads it shows empty cells and is
// announced once with readFailed (queued, never from inside a paint).

#include "reports/record_pages.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QImage>

namespace reports {

class RecordSourceModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kThumbnailHeight = 18;

    explicit RecordSourceModel(QObject* parent = nullptr);

    // Shows the table (an invalid handle shows nothing).
    void setTable(store::Table table);
    void clear() { setTable(store::Table()); }
    // Reads the record count again and forgets what was read.
    void refresh();
    const RecordPages& pages() const { return pages_; }
    bool hasTable() const { return pages_.hasTable(); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The small picture a photo shows as; null for bytes that are no picture.
    static QImage thumbnail(const QByteArray& bytes, int height = kThumbnailHeight);

signals:
    void readFailed(const QString& what);

private:
    void fail(const QString& what) const;

    RecordPages pages_;
    mutable QHash<qint64, QImage> thumbnails_;
    mutable bool failed_ = false;
};

}  // namespace reports
