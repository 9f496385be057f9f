#pragma once
// What a ReportGrid shows and prints, cell by cell: a sheet filled from a
// template and by the reports, or a record file (one row per record). Rows
// and columns count from 1. Sizes are in sheet pixels: 1/96 inch at scale
// 100, the size a 9-point text is designed for.

#include <QByteArray>
#include <QString>
#include <Qt>

#include <optional>

namespace reports {

// A font as the sheet names it; an empty family is the program's font.
struct SheetFont {
    QString family;
    double pointSize = 9;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool operator==(const SheetFont&) const = default;
};

// How a cell's text sits in it.
struct CellFormat {
    int font = 0;  // index into the content's fonts; 0 is the base font
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    bool wrap = false;  // long texts break into lines instead of being cut
    bool operator==(const CellFormat&) const = default;
};

// The lines of one cell, as bits.
namespace cellLine {
inline constexpr unsigned Left = 1, Top = 2, Right = 4, Bottom = 8, All = 15;
}

// The line mask of a range (SetRangeBorders): its four edges and the lines
// between its cells. 63 draws every line of the range.
namespace rangeLine {
inline constexpr unsigned Left = 1, Top = 2, Right = 4, Bottom = 8, InnerVertical = 16, InnerHorizontal = 32,
                          All = 63;
}

// Rows top to bottom, columns left to right, all inclusive.
struct CellRange {
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
    bool contains(int row, int column) const {
        return row >= top && row <= bottom && column >= left && column <= right;
    }
    bool operator==(const CellRange&) const = default;
};

// No background colour: the cell is white.
inline constexpr int kNoBackground = -1;

struct CellData {
    QString text;
    QByteArray picture;  // the bytes of a picture file; empty for none
    CellFormat format;
    unsigned lines = 0;              // cellLine bits
    int background = kNoBackground;  // 0xBBGGRR
};

class GridContent {
public:
    virtual ~GridContent() = default;
    virtual int rowCount() const = 0;
    virtual int columnCount() const = 0;
    // The first fixedRows() rows are the header rows.
    virtual int fixedRows() const = 0;
    virtual int columnWidth(int column) const = 0;
    virtual int rowHeight(int row) const = 0;
    // An empty cell outside the content.
    virtual CellData cell(int row, int column) const = 0;
    // Font 0 is the base font; an index the content does not have gives it too.
    virtual SheetFont font(int index) const = 0;
    // The merged range whose top-left cell is (row, column), if any. A cell
    // inside a merged range but not at its corner shows nothing of its own.
    virtual std::optional<CellRange> mergeAt(int row, int column) const {
        (void)row;
        (void)column;
        return std::nullopt;
    }
    virtual bool coveredByMerge(int row, int column) const {
        (void)row;
        (void)column;
        return false;
    }
    // Rows printed together (a label's block): the last row of the block that
    // starts at `row`, or `row` itself for a row that stands alone. A page
    // breaks before a block, never inside one that fits a page.
    virtual int blockLast(int row) const { return row; }
    // An empty row that only parts two blocks: left out where a page would
    // start with it.
    virtual bool separatorRow(int row) const {
        (void)row;
        return false;
    }
    // The cell as far as its text goes: what measuring a row's texts needs.
    // Contents whose pictures cost a read leave them out.
    virtual CellData textCell(int row, int column) const { return cell(row, column); }
    // The cell's format alone (whether it wraps, in which font), without its
    // text.
    virtual CellFormat cellFormat(int row, int column) const { return textCell(row, column).format; }
};

}  // namespace reports
