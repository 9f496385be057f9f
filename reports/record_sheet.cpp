#include "reports/record_sheet.h"

namespace reports {

RecordSheet::RecordSheet(store::Table table, std::vector<int> widths)
    : pages_(std::move(table)), widths_(std::move(widths)) {}

int RecordSheet::defaultWidth(store::FieldType type) {
    switch (type) {
        case store::FieldType::Bytes:
            return 48;
        case store::FieldType::Logical:
            return 40;
        case store::FieldType::DateTime:
            return 130;
        case store::FieldType::Text:
            break;
    }
    return 100;
}

int RecordSheet::columnWidth(int column) const {
    if (column < 1 || column > columnCount()) return 0;
    if (column <= int(widths_.size()) && widths_[std::size_t(column - 1)] > 0)
        return widths_[std::size_t(column - 1)];
    return defaultWidth(pages_.fieldType(column));
}

int RecordSheet::rowHeight(int row) const { return row >= 1 && row <= rowCount() ? kRowHeight : 0; }

CellData RecordSheet::cell(int row, int column) const {
    CellData out;
    if (row < 1 || row > rowCount() || column < 1 || column > columnCount()) return out;
    out.lines = cellLine::All;
    if (row == 1) {
        out.text = pages_.fieldName(column);
        out.format.font = 1;
        out.format.alignment = Qt::AlignCenter;
        out.background = kHeaderBackground;
        return out;
    }
    if (pages_.fieldType(column) == store::FieldType::Bytes) {
        out.picture = pages_.bytes(row - 1, column);
        out.format.alignment = Qt::AlignCenter;
    } else {
        out.text = pages_.text(row - 1, column);
        out.format.wrap = true;
    }
    return out;
}

CellFormat RecordSheet::cellFormat(int row, int column) const {
    CellFormat format;
    if (row < 1 || row > rowCount() || column < 1 || column > columnCount()) return format;
    if (row == 1) {
        format.font = 1;
        format.alignment = Qt::AlignCenter;
    } else if (pages_.fieldType(column) == store::FieldType::Bytes) {
        format.alignment = Qt::AlignCenter;
    } else {
        format.wrap = true;
    }
    return format;
}

CellData RecordSheet::textCell(int row, int column) const {
    if (row > 1 && pages_.fieldType(column) == store::FieldType::Bytes) {
        CellData out;
        out.lines = cellLine::All;
        out.format.alignment = Qt::AlignCenter;
        return out;
    }
    return cell(row, column);
}

SheetFont RecordSheet::font(int index) const {
    SheetFont f;
    f.bold = index == 1;
    return f;
}

}  // namespace reports
