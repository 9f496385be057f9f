#pragma once
// Texts on paper: the font a sheet's text is printed in, where a wrapping
// value breaks into lines within its cell, and the rows of a content grown so
// that every wrapping value fits its cell whole. The painter and the row
// heights break lines the same way (anywhere, at the cell's room less its
// padding, and at every line break of the text), so a value printed in a row
// grown for it is never cut.

#include "reports/grid_content.h"
#include "store/record_store.h"

#include <QFont>
#include <QStringList>

#include <memory>
#include <vector>

namespace reports {

// A font of the content in sheet pixels (1/96 inch at scale 1).
QFont printFont(const SheetFont& font);

class TextMeasure {
public:
    explicit TextMeasure(const QFont& font);

    double lineHeight() const { return lineHeight_; }
    double width(const QString& text) const;
    // The text broken into lines no wider than `width` (a line holds at least
    // one character).
    QStringList lines(const QString& text, double width) const;
    int lineCount(const QString& text, double width) const;

private:
    double advance(const QString& text, int i, int* length) const;

    QFont font_;
    double lineHeight_ = 0;
    mutable std::vector<float> advances_;  // by UTF-16 unit of the basic plane; < 0 unknown
};

// Room a wrapped value keeps above and below its lines, in sheet pixels.
inline constexpr double kWrapMargin = 2.0;

// The measures of a content's fonts, by font index, made as they are asked for.
class ContentFonts {
public:
    explicit ContentFonts(const GridContent& content) : content_(content) {}
    const QFont& font(int index);
    const TextMeasure& measure(int index);

private:
    const GridContent& content_;
    std::vector<QFont> fonts_;
    std::vector<std::unique_ptr<TextMeasure>> measures_;
};

// The rows a wrapping value needs in a room of `width` sheet pixels.
double wrappedHeight(const TextMeasure& measure, const QString& text, double width);

// The content with each row as high as its tallest wrapping value needs (never
// lower than the content's own height; a merged cell grows its last row).
// Every row's texts are read once, when it is made, a page of records at a
// time for a report over a table; only the heights are kept.
class FittedRows : public GridContent {
public:
    // padding: the room between a cell's lines and its text, in sheet pixels.
    FittedRows(const GridContent& content, double padding);

    int rowCount() const override { return content_.rowCount(); }
    int columnCount() const override { return content_.columnCount(); }
    int fixedRows() const override { return content_.fixedRows(); }
    int columnWidth(int column) const override { return content_.columnWidth(column); }
    int rowHeight(int row) const override;
    CellData cell(int row, int column) const override { return content_.cell(row, column); }
    CellData textCell(int row, int column) const override { return content_.textCell(row, column); }
    CellFormat cellFormat(int row, int column) const override { return content_.cellFormat(row, column); }
    SheetFont font(int index) const override { return content_.font(index); }
    std::optional<CellRange> mergeAt(int row, int column) const override {
        return content_.mergeAt(row, column);
    }
    bool coveredByMerge(int row, int column) const override { return content_.coveredByMerge(row, column); }
    int blockLast(int row) const override { return content_.blockLast(row); }
    bool separatorRow(int row) const override { return content_.separatorRow(row); }

private:
    const GridContent& content_;
    std::vector<int> heights_;
};

// Column widths in sheet pixels for a record file printed as a list
// (RecordSheet), sized to what its fields hold: each text field as wide as its
// widest value or its name (in the print's fonts, with `padding` either side),
// the others by their kind. Where they add up to more than `room`, the
// narrow columns keep their width and the wide ones share what is left
// equally (their values wrap), never narrower than their names.
std::vector<int> contentColumnWidths(const store::Table& table, double room, double padding);

}  // namespace reports
