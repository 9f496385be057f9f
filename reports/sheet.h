#pragma once
// The sheet of a ReportGrid: rows and columns from 1, cells holding a text or
// a picture, lines by mask, background colours (0xBBGGRR), fixed header
// rows, merged ranges, column widths, row heights and fonts. A sheet is
// loaded from a template (.grd, see grid_template.h) and then filled cell by
// cell by a report; its PrintSettings govern the next preview or print.
//
// Every operation takes the sheet's own coordinates; a cell or range outside
// the sheet changes nothing and the operation returns false.

#include "reports/grid_content.h"
#include "reports/print_settings.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace reports {

// Rows a report does not write cell by cell but gives as they are read (one
// block of rows per record of a table, read a page of records at a time):
// they follow the sheet's own rows. Rows count from 1, the first following
// row being 1.
class SheetRows {
public:
    virtual ~SheetRows() = default;
    virtual int rowCount() const = 0;
    virtual int rowHeight(int row) const = 0;
    virtual CellData cell(int row, int column) const = 0;
    virtual CellFormat cellFormat(int row, int column) const { return cell(row, column).format; }
    virtual int blockLast(int row) const { return row; }
    virtual bool separatorRow(int row) const {
        (void)row;
        return false;
    }
};

class Sheet : public GridContent {
public:
    static constexpr int kDefaultColumnWidth = 80;
    static constexpr int kDefaultRowHeight = 22;

    Sheet() = default;

    // --- The operations the reports call ---------------------------------
    // Replaces the sheet with the template at path. A missing, unreadable or
    // malformed template leaves the sheet as it was and gives false.
    bool LoadTemplate(const QString& path);
    // Puts the sheet back to its template as loaded: rows appended since are
    // removed and every cell, the fixed rows and the print settings are as
    // the template gave them, so a report starts from the template however
    // often the sheet was filled before. On a sheet never loaded: empties it.
    void PrepareSheet();
    bool SetCellText(int row, int column, const QString& text);
    // The picture shows in the cell; empty bytes leave the cell blank.
    bool SetCellPicture(int row, int column, const QByteArray& bytes);
    // The first n rows are the header rows (n is kept within the sheet).
    void SetFixedRows(int n);
    // Adds count empty rows at the end, in the template's appended-row look.
    void AppendRows(int count = 1);
    // Sets the lines of the range from the mask (rangeLine bits): a line the
    // mask has is drawn, one it lacks is taken away. The short form is one row.
    bool SetRangeBorders(int firstRow, int firstColumn, int lastRow, int lastColumn, unsigned mask);
    bool SetRangeBorders(int row, int firstColumn, int lastColumn, unsigned mask) {
        return SetRangeBorders(row, firstColumn, row, lastColumn, mask);
    }
    // colour 0xBBGGRR; kNoBackground makes the cells white again.
    bool SetRangeBackground(int firstRow, int firstColumn, int lastRow, int lastColumn, int colour);
    bool SetRangeBackground(int row, int firstColumn, int lastColumn, int colour) {
        return SetRangeBackground(row, firstColumn, row, lastColumn, colour);
    }
    // Gives the block of rows x columns cells from (row, column) the style
    // `style`. Style 165 is the value style of the single-record sheets:
    // left aligned, vertically centred, long texts wrapped, a line under each
    // cell. Another style, or a block outside the sheet, changes nothing.
    bool FormatRange(int row, int column, int rows, int columns, int style);
    static constexpr int kValueStyle = 165;
    // Keeps the first n own rows and lets go of the others and of any
    // following rows.
    void KeepRows(int n);
    // Rows given as they are read, after the sheet's own rows (replacing any
    // before). The sheet's cell operations do not reach them; AppendRows adds
    // own rows before them. PrepareSheet and LoadTemplate let them go.
    void SetFollowingRows(std::shared_ptr<const SheetRows> rows);
    const SheetRows* followingRows() const { return following_.get(); }
    int ownRowCount() const { return int(rows_.size()); }
    void SetPrintSettings(const PrintSettings& settings) { settings_ = settings; }
    const PrintSettings& printSettings() const { return settings_; }

    // --- Building a sheet (the template loader, tests) --------------------
    // rows x columns empty cells of the base format; everything else reset.
    void reset(int rows, int columns);
    void setColumnWidth(int column, int pixels);
    void setRowHeight(int row, int pixels);
    void setColumnFormat(int column, const CellFormat& format);  // of appended rows
    CellFormat columnFormat(int column) const;                   // base format outside
    void setAppendedRowHeight(int pixels) { appendedRowHeight_ = pixels; }
    int appendedRowHeight() const { return appendedRowHeight_; }
    bool setCellFormat(int row, int column, const CellFormat& format);
    bool setCellLines(int row, int column, unsigned lines);
    // Font index 0 is the base font; addFont gives the index of the new one.
    void setBaseFont(const SheetFont& font) { fonts_[0] = font; }
    int addFont(const SheetFont& font);
    int fontCount() const { return int(fonts_.size()); }
    // False for a range outside the sheet or one that overlaps a merge.
    bool addMerge(const CellRange& range);
    const std::vector<CellRange>& merges() const { return merges_; }
    // The sheet as it is now becomes what PrepareSheet goes back to.
    void keepAsTemplate();
    const QString& templatePath() const { return templatePath_; }

    // --- GridContent -------------------------------------------------------
    int rowCount() const override { return int(rows_.size()) + (following_ ? following_->rowCount() : 0); }
    int columnCount() const override { return columns_; }
    int fixedRows() const override { return fixedRows_; }
    int columnWidth(int column) const override;
    int rowHeight(int row) const override;
    CellData cell(int row, int column) const override;
    CellFormat cellFormat(int row, int column) const override;
    SheetFont font(int index) const override;
    std::optional<CellRange> mergeAt(int row, int column) const override;
    bool coveredByMerge(int row, int column) const override;
    int blockLast(int row) const override;
    bool separatorRow(int row) const override;

    bool contains(int row, int column) const {
        return row >= 1 && row <= rowCount() && column >= 1 && column <= columnCount();
    }

private:
    struct Cell {
        QString text;
        int picture = -1;          // index into pictures_
        std::uint16_t format = 0;  // index into formats_
        std::uint8_t lines = 0;
        std::int32_t background = kNoBackground;
    };
    struct Row {
        std::vector<Cell> cells;
        int height = kDefaultRowHeight;
    };

    Cell* at(int row, int column);
    const Cell* at(int row, int column) const;
    bool validRange(int firstRow, int firstColumn, int lastRow, int lastColumn) const;
    std::uint16_t formatIndex(const CellFormat& format);
    Row newRow() const;

    std::vector<Row> rows_;
    int columns_ = 0;
    int fixedRows_ = 0;
    std::vector<int> widths_;
    std::vector<std::uint16_t> columnFormats_;  // the format of appended rows, by column
    int appendedRowHeight_ = kDefaultRowHeight;
    std::vector<CellFormat> formats_{CellFormat{}};
    std::unordered_map<std::uint64_t, std::uint16_t> formatIndices_;  // formats_ by their key
    std::vector<SheetFont> fonts_{SheetFont{}};
    std::vector<QByteArray> pictures_;
    std::vector<CellRange> merges_;
    std::shared_ptr<const SheetRows> following_;
    PrintSettings settings_;
    QString templatePath_;
    // What PrepareSheet goes back to.
    std::vector<Row> templateRows_;
    int templateFixedRows_ = 0;
    std::vector<QByteArray> templatePictures_;
    PrintSettings templateSettings_;
};

}  // namespace reports
