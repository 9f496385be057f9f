#pragma once
// The rows a list or label report gives for the records of a table: one block
// of rows per record, made from a pattern as the rows are printed or shown,
// reading the table a page of records at a time (RecordPages). Nothing of a
// record is kept once its page is let go, so a report over many records holds
// no more than its header and a few pages.

#include "reports/record_pages.h"
#include "reports/sheet.h"

#include <functional>
#include <memory>
#include <vector>

namespace reports {

// What one cell of a record's block shows.
struct PatternCell {
    enum Kind { Empty, Caption, Field, RecordNumber };
    Kind kind = Empty;
    QString text;   // Caption: the text; RecordNumber: the text with %1 for the number
    int field = 0;  // Field: the field printed (from 1)
    CellFormat format;
    unsigned lines = 0;  // cellLine bits
    int background = kNoBackground;
};

struct RowPattern {
    int columns = 0;
    // The block's rows, top to bottom: their heights, and columns cells each.
    std::vector<int> heights;
    std::vector<PatternCell> cells;  // rows x columns
    // The last separatorRows rows of a block are empty and only part it from
    // the next.
    int separatorRows = 0;

    int rows() const { return int(heights.size()); }
    PatternCell& at(int row, int column) {  // from 1
        return cells[std::size_t((row - 1) * columns + column - 1)];
    }
    const PatternCell& at(int row, int column) const {
        return cells[std::size_t((row - 1) * columns + column - 1)];
    }
    // rows x columns empty cells in the formats given by column.
    static RowPattern empty(int rows, int height, const std::vector<CellFormat>& formats);
};

class RecordRows : public SheetRows {
public:
    // A block of `pattern` per record of the table, then `trailing` (rows of
    // empty cells, or none).
    RecordRows(store::Table table, RowPattern pattern, RowPattern trailing = {});

    const RecordPages& pages() const { return pages_; }

    int rowCount() const override;
    int rowHeight(int row) const override;
    CellData cell(int row, int column) const override;
    CellFormat cellFormat(int row, int column) const override;
    int blockLast(int row) const override;
    bool separatorRow(int row) const override;

private:
    // The record of a row (0 for the trailing rows) and the row in its block.
    int recordOf(int row, int* inBlock) const;

    RecordPages pages_;
    RowPattern pattern_;
    RowPattern trailing_;
};

// The rows of a list sheet: one row per record in the sheet's appended-row
// look, lined across its first `linedColumns` columns, column c showing field
// fieldOfColumn(c) (0: nothing), every value wrapping within its column; and
// one empty row after the last.
std::shared_ptr<const SheetRows> listRows(const Sheet& sheet, const store::Table& table, int linedColumns,
                                          const std::function<int(int)>& fieldOfColumn);

}  // namespace reports
