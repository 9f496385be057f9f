#pragma once
// PrintSettings: how a ReportGrid sheet goes onto paper. A record of 19
// positions, numbered from 1; position 11 is a text, the others integers.
// Each report sets a few positions and leaves the others at their defaults
// (positions 3 to 6 = 230; 8, 9 and 16 = 1; all others 0, 11 empty).
//
// What each position means:
//
//   1  orientation: 0 portrait (the paper as the printer has it), 1 portrait,
//      2 landscape
//   2  fixed rows on every page: 1 repeats the sheet's fixed (header) rows at
//      the top of every page, 0 prints them on the first page only
//   3  left margin     (margins in tenths of a millimetre from the paper's
//   4  top margin       edge: 230 = 23 mm)
//   5  right margin
//   6  bottom margin
//   7  cell padding: room between a cell's lines and its text, in tenths of
//      a millimetre
//   8  cell lines: 1 prints the lines the sheet's borders draw, 0 none
//   9  colours: 1 prints the cells' background colours, 0 prints them white
//  10  page numbers at the foot of each page: 0 none, 1 "第 n 页",
//      2 "第 n 页 共 m 页"
//  11  page heading: a text printed centred above the sheet on every page;
//      empty for none
//  12  fit to width: 1 shrinks the sheet (never enlarges it) so that all its
//      columns fit between the left and right margins
//  13  scale in percent when the sheet is not fitted (0 = 100)
//  14  paper: 0 A4, 1 A3, 2 B5, 3 Letter
//  15  fit to one page: 1 shrinks the sheet until it fits one page (wins over
//      position 12)
//  16  copies (below 1 counts as 1)
//  17  number of the first page (0 = 1)
//  18  grid: 1 prints light grey lines around cells that have no lines of
//      their own, 0 leaves them out
//  19  placement across the page: 0 at the left margin, -1 against the right
//      margin, -2 centred between the margins, a positive value that many
//      tenths of a millimetre right of the left margin
//
// The families the reports use:
//   list sheets (and the browse grid): 1=2, 2=1, 3=25, 4=100, 5=25, 6=100, 7=5,
//     12=1, 19=-2: landscape A4, 2.5 mm side margins, 10 mm top and bottom,
//     header rows repeated, fitted to the width, centred;
//   label sheets: 1=1, 3..6=100, 7=5, 12=1: portrait A4 (the label template is
//     as wide as the room between its margins), 10 mm margins, fitted, at the
//     left margin;
//   single-record sheets: 3=45, 4..6=50, 7=5, 19=-2: portrait, about 5 mm
//     margins, at full size, centred.

#include <QString>

#include <array>

namespace reports {

class PrintSettings {
public:
    static constexpr int kPositions = 19;
    static constexpr int kTextPosition = 11;

    // Named positions.
    enum Position {
        Orientation = 1,
        RepeatFixedRows,
        LeftMargin,
        TopMargin,
        RightMargin,
        BottomMargin,
        CellPadding,
        CellLines,
        Colours,
        PageNumbers,
        Heading,
        FitToWidth,
        ScalePercent,
        PaperSize,
        FitToPage,
        Copies,
        FirstPageNumber,
        Grid,
        Placement,
    };
    enum Paper { A4 = 0, A3 = 1, B5 = 2, Letter = 3 };

    PrintSettings();  // the defaults

    // Integer positions (1 to 19 except 11); 0 for any other position.
    int value(int position) const;
    // Sets an integer position; false (and nothing set) for position 11 or
    // one outside 1 to 19.
    bool set(int position, int value);
    const QString& heading() const { return heading_; }
    void setHeading(const QString& text) { heading_ = text; }

    // The values as the positions mean them.
    bool landscape() const { return value(Orientation) == 2; }
    bool repeatFixedRows() const { return value(RepeatFixedRows) == 1; }
    // Margins in millimetres; a negative value counts as 0.
    double leftMm() const { return tenths(LeftMargin); }
    double topMm() const { return tenths(TopMargin); }
    double rightMm() const { return tenths(RightMargin); }
    double bottomMm() const { return tenths(BottomMargin); }
    double paddingMm() const { return tenths(CellPadding); }
    bool printLines() const { return value(CellLines) != 0; }
    bool printColours() const { return value(Colours) != 0; }
    int pageNumbers() const { return value(PageNumbers); }
    bool fitToWidth() const { return value(FitToWidth) == 1; }
    bool fitToPage() const { return value(FitToPage) == 1; }
    // The scale when nothing is fitted, as a factor (position 13; 0 = 1.0).
    double scale() const;
    Paper paper() const;
    int copies() const { return value(Copies) < 1 ? 1 : value(Copies); }
    int firstPageNumber() const { return value(FirstPageNumber) < 1 ? 1 : value(FirstPageNumber); }
    bool printGrid() const { return value(Grid) == 1; }
    int placement() const { return value(Placement); }

    // The families of the reports (see above).
    static PrintSettings listSheet();
    static PrintSettings labelSheet();
    static PrintSettings singleRecordSheet();

    bool operator==(const PrintSettings&) const = default;

private:
    double tenths(int position) const { return value(position) < 0 ? 0.0 : value(position) / 10.0; }
    std::array<int, kPositions + 1> values_{};  // [0] unused
    QString heading_;
};

}  // namespace reports
