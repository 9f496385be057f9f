#include "reports/record_rows.h"

#include <algorithm>

namespace reports {

RowPattern RowPattern::empty(int rows, int height, const std::vector<CellFormat>& formats) {
    RowPattern p;
    p.columns = int(formats.size());
    p.heights.assign(std::size_t(std::max(0, rows)), height);
    p.cells.resize(std::size_t(p.rows() * p.columns));
    for (int r = 1; r <= p.rows(); ++r)
        for (int c = 1; c <= p.columns; ++c) p.at(r, c).format = formats[std::size_t(c - 1)];
    return p;
}

RecordRows::RecordRows(store::Table table, RowPattern pattern, RowPattern trailing)
    : pages_(std::move(table)), pattern_(std::move(pattern)), trailing_(std::move(trailing)) {}

int RecordRows::rowCount() const {
    const int perRecord = pattern_.rows();
    return perRecord > 0 ? pages_.count() * perRecord + trailing_.rows() : trailing_.rows();
}

int RecordRows::recordOf(int row, int* inBlock) const {
    const int perRecord = pattern_.rows();
    const int blocks = perRecord > 0 ? pages_.count() * perRecord : 0;
    if (row <= blocks) {
        *inBlock = (row - 1) % perRecord + 1;
        return (row - 1) / perRecord + 1;
    }
    *inBlock = row - blocks;
    return 0;
}

int RecordRows::rowHeight(int row) const {
    if (row < 1 || row > rowCount()) return 0;
    int inBlock = 0;
    const int record = recordOf(row, &inBlock);
    return (record > 0 ? pattern_ : trailing_).heights[std::size_t(inBlock - 1)];
}

CellData RecordRows::cell(int row, int column) const {
    CellData out;
    if (row < 1 || row > rowCount()) return out;
    int inBlock = 0;
    const int record = recordOf(row, &inBlock);
    const RowPattern& p = record > 0 ? pattern_ : trailing_;
    if (column < 1 || column > p.columns) return out;
    const PatternCell& c = p.at(inBlock, column);
    out.format = c.format;
    out.lines = c.lines;
    out.background = c.background;
    switch (c.kind) {
        case PatternCell::Empty:
            break;
        case PatternCell::Caption:
            out.text = c.text;
            break;
        case PatternCell::Field:
            out.text = pages_.text(record, c.field);
            break;
        case PatternCell::RecordNumber:
            out.text = c.text.arg(record);
            break;
    }
    return out;
}

CellFormat RecordRows::cellFormat(int row, int column) const {
    if (row < 1 || row > rowCount()) return {};
    int inBlock = 0;
    const RowPattern& p = recordOf(row, &inBlock) > 0 ? pattern_ : trailing_;
    return column >= 1 && column <= p.columns ? p.at(inBlock, column).format : CellFormat{};
}

int RecordRows::blockLast(int row) const {
    if (row < 1 || row > rowCount()) return row;
    int inBlock = 0;
    if (recordOf(row, &inBlock) == 0) return row;
    // The rows of a record above its separators hold together.
    const int printed = pattern_.rows() - pattern_.separatorRows;
    return inBlock <= printed ? row + (printed - inBlock) : row;
}

bool RecordRows::separatorRow(int row) const {
    if (row < 1 || row > rowCount()) return false;
    int inBlock = 0;
    return recordOf(row, &inBlock) > 0 && inBlock > pattern_.rows() - pattern_.separatorRows;
}

std::shared_ptr<const SheetRows> listRows(const Sheet& sheet, const store::Table& table, int linedColumns,
                                          const std::function<int(int)>& fieldOfColumn) {
    std::vector<CellFormat> formats;
    for (int c = 1; c <= sheet.columnCount(); ++c) formats.push_back(sheet.columnFormat(c));
    const RowPattern after = RowPattern::empty(1, sheet.appendedRowHeight(), formats);
    RowPattern row = after;
    for (int c = 1; c <= row.columns; ++c) {
        PatternCell& cell = row.at(1, c);
        if (const int field = fieldOfColumn(c); field > 0) {
            cell.kind = PatternCell::Field;
            cell.field = field;
        }
        if (c <= linedColumns) cell.lines = cellLine::All;
        // A long value wraps within its column on paper.
        cell.format.wrap = true;
    }
    return std::make_shared<RecordRows>(table, std::move(row), after);
}

}  // namespace reports
