#pragma once
// A record file as a printed list: row 1 holds the field names (the fixed
// header row, bold on grey), each further row one record in record order,
// every cell lined and every value wrapping within its column on paper. Read
// a page of records at a time, like the grid shows it.

#include "reports/grid_content.h"
#include "reports/record_pages.h"

#include <vector>

namespace reports {

class RecordSheet : public GridContent {
public:
    static constexpr int kRowHeight = 22;
    static constexpr int kHeaderBackground = 0xE0E0E0;

    // widths: the grid's column widths in sheet pixels, by field; a field
    // without one gets a width by its kind.
    RecordSheet(store::Table table, std::vector<int> widths = {});

    static int defaultWidth(store::FieldType type);

    int rowCount() const override { return pages_.count() + 1; }
    int columnCount() const override { return pages_.fieldCount(); }
    int fixedRows() const override { return 1; }
    int columnWidth(int column) const override;
    int rowHeight(int row) const override;
    CellData cell(int row, int column) const override;
    CellData textCell(int row, int column) const override;  // photos not read
    CellFormat cellFormat(int row, int column) const override;
    SheetFont font(int index) const override;

    const RecordPages& pages() const { return pages_; }

private:
    RecordPages pages_;
    std::vector<int> widths_;
};

}  // namespace reports
