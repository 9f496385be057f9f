#include "reports/sheet_view.h"

#include "platform/ui/look.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <cmath>

namespace reports {

SheetModel::SheetModel(const Sheet& sheet, QObject* parent) : QAbstractTableModel(parent), sheet_(sheet) {}

void SheetModel::reload() {
    beginResetModel();
    endResetModel();
}

int SheetModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : sheet_.rowCount(); }

int SheetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : sheet_.columnCount();
}

QVariant SheetModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || role != Qt::DisplayRole) return QVariant();
    return sheet_.cell(index.row() + 1, index.column() + 1).text;
}

QVariant SheetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, orientation, role);
    return section + 1;
}

SheetDelegate::SheetDelegate(const Sheet& sheet, QObject* parent)
    : QStyledItemDelegate(parent), sheet_(sheet) {}

QFont SheetDelegate::screenFont(const SheetFont& font, int scale) {
    QFont f = platform::programFont();
    if (!font.family.isEmpty()) f.setFamilies({font.family, f.family()});
    f.setPixelSize(std::max(1, int(std::lround(font.pointSize * 96.0 / 72.0 * scale / 100.0))));
    f.setBold(font.bold);
    f.setItalic(font.italic);
    f.setUnderline(font.underline);
    return f;
}

void SheetDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const {
    const int row = index.row() + 1;
    const int column = index.column() + 1;
    const CellData cell = sheet_.cell(row, column);
    const QRect rect = option.rect;
    painter->save();
    if (cell.background != kNoBackground)
        painter->fillRect(rect, QColor(cell.background & 0xFF, (cell.background >> 8) & 0xFF,
                                       (cell.background >> 16) & 0xFF));
    if (!cell.picture.isEmpty()) {
        QImage image;
        if (image.loadFromData(cell.picture)) {
            QSizeF size = image.size();
            const QRectF room = QRectF(rect).adjusted(1, 1, -1, -1);
            size.scale(room.size(), Qt::KeepAspectRatio);
            painter->drawImage(
                QRectF(room.x() + (room.width() - size.width()) / 2,
                       room.y() + (room.height() - size.height()) / 2, size.width(), size.height()),
                image);
        }
    }
    if (!cell.text.isEmpty()) {
        const QFont f = screenFont(sheet_.font(cell.format.font), scale_);
        painter->setFont(f);
        painter->setPen(option.palette.color(QPalette::Text));
        const QRect room = rect.adjusted(2, 0, -2, 0);
        if (cell.format.wrap) {
            painter->drawText(room, int(cell.format.alignment) | Qt::TextWrapAnywhere, cell.text);
        } else {
            QString text = cell.text;
            text.replace(QLatin1Char('\n'), QLatin1Char(' '));
            const QFontMetrics fm(f);
            if (fm.horizontalAdvance(text) > room.width())
                text = fm.elidedText(text, Qt::ElideRight, room.width());
            painter->drawText(room, int(cell.format.alignment) | Qt::TextSingleLine, text);
        }
    }
    if (cell.lines) {
        painter->setPen(QPen(Qt::black, 1));
        const QRect r = rect.adjusted(0, 0, -1, -1);
        if (cell.lines & cellLine::Left) painter->drawLine(r.topLeft(), r.bottomLeft());
        if (cell.lines & cellLine::Top) painter->drawLine(r.topLeft(), r.topRight());
        if (cell.lines & cellLine::Right) painter->drawLine(r.topRight(), r.bottomRight());
        if (cell.lines & cellLine::Bottom) painter->drawLine(r.bottomLeft(), r.bottomRight());
    }
    if (option.state & QStyle::State_Selected) {
        QColor h = option.palette.color(QPalette::Highlight);
        h.setAlpha(70);
        painter->fillRect(rect, h);
    }
    painter->restore();
}

}  // namespace reports
