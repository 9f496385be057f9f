#pragma once
// How a ReportGrid shows its sheet: a table model over the sheet (texts, with
// row and column numbers as headers) and a delegate that paints each cell as
// it prints: background colour, picture, text in the cell's font and
// alignment, and the cell's lines.

#include "reports/sheet.h"

#include <QAbstractTableModel>
#include <QStyledItemDelegate>

namespace reports {

class SheetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit SheetModel(const Sheet& sheet, QObject* parent = nullptr);
    // The sheet changed: the view reads it again.
    void reload();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    const Sheet& sheet_;
};

class SheetDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    SheetDelegate(const Sheet& sheet, QObject* parent = nullptr);
    void setScale(int percent) { scale_ = percent; }
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    // A font of the sheet on screen at the scale.
    static QFont screenFont(const SheetFont& font, int scale);

private:
    const Sheet& sheet_;
    int scale_ = 100;
};

}  // namespace reports
