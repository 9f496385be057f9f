#include "reports/sheet.h"

#include "reports/grid_template.h"

#include <algorithm>
#include <limits>

namespace reports {

// --- Building -------------------------------------------------------------------

Sheet::Row Sheet::newRow() const {
    Row row;
    row.height = appendedRowHeight_;
    row.cells.resize(std::size_t(columns_));
    for (int c = 0; c < columns_; ++c) row.cells[std::size_t(c)].format = columnFormats_[std::size_t(c)];
    return row;
}

void Sheet::reset(int rows, int columns) {
    columns_ = std::max(0, columns);
    widths_.assign(std::size_t(columns_), kDefaultColumnWidth);
    columnFormats_.assign(std::size_t(columns_), 0);
    formats_ = {CellFormat{}};
    formatIndices_.clear();
    fonts_ = {SheetFont{}};
    pictures_.clear();
    merges_.clear();
    following_.reset();
    appendedRowHeight_ = kDefaultRowHeight;
    rows_.clear();
    Row row;
    row.cells.resize(std::size_t(columns_));
    rows_.assign(std::size_t(std::max(0, rows)), row);
    fixedRows_ = 0;
    settings_ = PrintSettings();
    templatePath_.clear();
    templateRows_.clear();
    templateFixedRows_ = 0;
    templatePictures_.clear();
    templateSettings_ = PrintSettings();
}

void Sheet::setColumnWidth(int column, int pixels) {
    if (column >= 1 && column <= columns_) widths_[std::size_t(column - 1)] = std::max(1, pixels);
}

void Sheet::setRowHeight(int row, int pixels) {
    if (row >= 1 && row <= ownRowCount()) rows_[std::size_t(row - 1)].height = std::max(1, pixels);
}

void Sheet::setColumnFormat(int column, const CellFormat& format) {
    if (column >= 1 && column <= columns_) columnFormats_[std::size_t(column - 1)] = formatIndex(format);
}

CellFormat Sheet::columnFormat(int column) const {
    return column >= 1 && column <= columns_ ? formats_[columnFormats_[std::size_t(column - 1)]]
                                             : CellFormat{};
}

std::uint16_t Sheet::formatIndex(const CellFormat& format) {
    // Looked up, not searched: a template may give many cells a format.
    const std::uint64_t key = (std::uint64_t(std::uint32_t(format.font)) << 32) |
                              (std::uint64_t(format.alignment.toInt()) << 1) | (format.wrap ? 1 : 0);
    if (format == CellFormat{}) return 0;
    if (const auto it = formatIndices_.find(key); it != formatIndices_.end()) return it->second;
    // Formats are few (a template has a handful); past the limit the base
    // format is used rather than a wrong one.
    if (formats_.size() >= std::numeric_limits<std::uint16_t>::max()) return 0;
    formats_.push_back(format);
    const auto index = std::uint16_t(formats_.size() - 1);
    formatIndices_.emplace(key, index);
    return index;
}

bool Sheet::setCellFormat(int row, int column, const CellFormat& format) {
    Cell* cell = at(row, column);
    if (!cell) return false;
    cell->format = formatIndex(format);
    return true;
}

bool Sheet::setCellLines(int row, int column, unsigned lines) {
    Cell* cell = at(row, column);
    if (!cell) return false;
    cell->lines = std::uint8_t(lines & cellLine::All);
    return true;
}

int Sheet::addFont(const SheetFont& font) {
    fonts_.push_back(font);
    return int(fonts_.size()) - 1;
}

bool Sheet::addMerge(const CellRange& range) {
    if (!validRange(range.top, range.left, range.bottom, range.right)) return false;
    for (const CellRange& m : merges_)
        if (range.top <= m.bottom && m.top <= range.bottom && range.left <= m.right && m.left <= range.right)
            return false;
    merges_.push_back(range);
    return true;
}

void Sheet::keepAsTemplate() {
    templateRows_ = rows_;
    templateFixedRows_ = fixedRows_;
    templatePictures_ = pictures_;
    templateSettings_ = settings_;
}

// --- Cells ------------------------------------------------------------------------

Sheet::Cell* Sheet::at(int row, int column) {
    if (!contains(row, column) || row > ownRowCount()) return nullptr;
    return &rows_[std::size_t(row - 1)].cells[std::size_t(column - 1)];
}

const Sheet::Cell* Sheet::at(int row, int column) const {
    if (!contains(row, column) || row > ownRowCount()) return nullptr;
    return &rows_[std::size_t(row - 1)].cells[std::size_t(column - 1)];
}

bool Sheet::validRange(int firstRow, int firstColumn, int lastRow, int lastColumn) const {
    // Own rows only: the following rows are not written cell by cell.
    return contains(firstRow, firstColumn) && contains(lastRow, lastColumn) && firstRow <= lastRow &&
           firstColumn <= lastColumn && lastRow <= ownRowCount();
}

int Sheet::columnWidth(int column) const {
    return column >= 1 && column <= columns_ ? widths_[std::size_t(column - 1)] : 0;
}

int Sheet::rowHeight(int row) const {
    if (row >= 1 && row <= ownRowCount()) return rows_[std::size_t(row - 1)].height;
    if (following_ && row > ownRowCount() && row <= rowCount())
        return following_->rowHeight(row - ownRowCount());
    return 0;
}

int Sheet::blockLast(int row) const {
    if (!following_ || row <= ownRowCount() || row > rowCount()) return row;
    return following_->blockLast(row - ownRowCount()) + ownRowCount();
}

bool Sheet::separatorRow(int row) const {
    return following_ && row > ownRowCount() && row <= rowCount() &&
           following_->separatorRow(row - ownRowCount());
}

CellData Sheet::cell(int row, int column) const {
    CellData out;
    if (following_ && row > ownRowCount() && row <= rowCount() && column >= 1 && column <= columns_)
        return following_->cell(row - ownRowCount(), column);
    const Cell* c = at(row, column);
    if (!c) return out;
    out.text = c->text;
    if (c->picture >= 0) out.picture = pictures_[std::size_t(c->picture)];
    out.format = formats_[c->format];
    out.lines = c->lines;
    out.background = c->background;
    return out;
}

CellFormat Sheet::cellFormat(int row, int column) const {
    if (following_ && row > ownRowCount() && row <= rowCount() && column >= 1 && column <= columns_)
        return following_->cellFormat(row - ownRowCount(), column);
    const Cell* c = at(row, column);
    return c ? formats_[c->format] : CellFormat{};
}

SheetFont Sheet::font(int index) const {
    return index >= 0 && index < int(fonts_.size()) ? fonts_[std::size_t(index)] : fonts_[0];
}

std::optional<CellRange> Sheet::mergeAt(int row, int column) const {
    for (const CellRange& m : merges_)
        if (m.top == row && m.left == column) return m;
    return std::nullopt;
}

bool Sheet::coveredByMerge(int row, int column) const {
    for (const CellRange& m : merges_)
        if (m.contains(row, column) && !(m.top == row && m.left == column)) return true;
    return false;
}

// --- Operations ---------------------------------------------------------------------

bool Sheet::LoadTemplate(const QString& path) {
    std::optional<Sheet> loaded = readGridTemplateFile(path);
    if (!loaded) return false;
    *this = std::move(*loaded);
    templatePath_ = path;
    keepAsTemplate();
    return true;
}

void Sheet::PrepareSheet() {
    following_.reset();
    rows_ = templateRows_;
    fixedRows_ = templateFixedRows_;
    pictures_ = templatePictures_;
    settings_ = templateSettings_;
}

bool Sheet::SetCellText(int row, int column, const QString& text) {
    Cell* cell = at(row, column);
    if (!cell) return false;
    cell->text = text;
    return true;
}

bool Sheet::SetCellPicture(int row, int column, const QByteArray& bytes) {
    Cell* cell = at(row, column);
    if (!cell) return false;
    if (bytes.isEmpty()) {
        cell->picture = -1;
        return true;
    }
    if (cell->picture >= 0) {
        pictures_[std::size_t(cell->picture)] = bytes;
    } else {
        pictures_.push_back(bytes);
        cell->picture = int(pictures_.size()) - 1;
    }
    return true;
}

void Sheet::KeepRows(int n) {
    following_.reset();
    if (n >= 0 && n < ownRowCount()) rows_.resize(std::size_t(n));
    fixedRows_ = std::min(fixedRows_, ownRowCount());
}

void Sheet::SetFollowingRows(std::shared_ptr<const SheetRows> rows) { following_ = std::move(rows); }

void Sheet::SetFixedRows(int n) { fixedRows_ = std::clamp(n, 0, rowCount()); }

void Sheet::AppendRows(int count) {
    if (count <= 0) return;
    const Row row = newRow();
    rows_.insert(rows_.end(), std::size_t(count), row);
}

bool Sheet::SetRangeBorders(int firstRow, int firstColumn, int lastRow, int lastColumn, unsigned mask) {
    if (!validRange(firstRow, firstColumn, lastRow, lastColumn)) return false;
    for (int r = firstRow; r <= lastRow; ++r) {
        for (int c = firstColumn; c <= lastColumn; ++c) {
            unsigned lines = 0;
            if (c == firstColumn ? (mask & rangeLine::Left) : (mask & rangeLine::InnerVertical))
                lines |= cellLine::Left;
            if (c == lastColumn ? (mask & rangeLine::Right) : (mask & rangeLine::InnerVertical))
                lines |= cellLine::Right;
            if (r == firstRow ? (mask & rangeLine::Top) : (mask & rangeLine::InnerHorizontal))
                lines |= cellLine::Top;
            if (r == lastRow ? (mask & rangeLine::Bottom) : (mask & rangeLine::InnerHorizontal))
                lines |= cellLine::Bottom;
            at(r, c)->lines = std::uint8_t(lines);
        }
    }
    return true;
}

bool Sheet::SetRangeBackground(int firstRow, int firstColumn, int lastRow, int lastColumn, int colour) {
    if (!validRange(firstRow, firstColumn, lastRow, lastColumn)) return false;
    const std::int32_t value = colour < 0 ? kNoBackground : std::int32_t(colour & 0xFFFFFF);
    for (int r = firstRow; r <= lastRow; ++r)
        for (int c = firstColumn; c <= lastColumn; ++c) at(r, c)->background = value;
    return true;
}

bool Sheet::FormatRange(int row, int column, int rows, int columns, int style) {
    if (style != kValueStyle || rows < 1 || columns < 1) return false;
    const int lastRow = row + rows - 1;
    const int lastColumn = column + columns - 1;
    if (!validRange(row, column, lastRow, lastColumn)) return false;
    for (int r = row; r <= lastRow; ++r) {
        for (int c = column; c <= lastColumn; ++c) {
            Cell* cell = at(r, c);
            CellFormat f = formats_[cell->format];
            f.alignment = Qt::AlignLeft | Qt::AlignVCenter;
            f.wrap = true;
            cell->format = formatIndex(f);
            cell->lines |= cellLine::Bottom;
        }
    }
    return true;
}

}  // namespace reports
