#pragma once
// How a grid is cut into printed pages: the scale, which rows and columns
// each page holds and where the sheet sits on the paper, from the content's
// sizes and the PrintSettings. Lengths are in millimetres on paper; sheet
// pixels are 1/96 inch at scale 1.
//
// Pages run down the sheet first, then across: when the columns do not fit
// the width (and nothing is fitted) they are cut into bands, and each band is
// printed top to bottom before the next. A block of rows (GridContent::
// blockLast) is never broken across pages unless it is taller than a page,
// and a page does not start with a row that only parts two blocks.

#include "reports/grid_content.h"
#include "reports/print_settings.h"

#include <QSizeF>

#include <vector>

namespace reports {

inline constexpr double kMmPerSheetPixel = 25.4 / 96.0;
// Room the page heading (position 11) and the page numbers (position 10) take.
inline constexpr double kHeadingMm = 10.0;
inline constexpr double kFooterMm = 7.0;

struct PlannedPage {
    int number = 1;    // as printed (first page number of the settings on)
    int firstRow = 1;  // the body rows of the page
    int lastRow = 0;   // below firstRow for a page of fixed rows only
    int firstColumn = 1;
    int lastColumn = 0;
    bool withFixedRows = false;  // the fixed rows are repeated above the body
    double leftMm = 0;           // where the page's first column starts on the paper
};

struct PagePlan {
    double scale = 1.0;       // sheet size on paper against its size at 100 %
    QSizeF paperMm;           // after the orientation
    double topMm = 0;         // where the first row (or the fixed rows) start
    double bodyHeightMm = 0;  // room for rows on a page
    std::vector<PlannedPage> pages;

    int pageCount() const { return int(pages.size()); }
    // Millimetres of a length in sheet pixels at the plan's scale.
    double mm(double sheetPixels) const { return sheetPixels * kMmPerSheetPixel * scale; }
};

// The paper of the settings (position 14) in portrait, in millimetres.
QSizeF paperSizeMm(PrintSettings::Paper paper);

// The plan for the content on the paper of the settings (position 14, turned
// by position 1). A content without rows or columns still gives one page.
PagePlan planPages(const GridContent& content, const PrintSettings& settings);
// The same on paper of the given size (already turned).
PagePlan planPages(const GridContent& content, const PrintSettings& settings, QSizeF paperMm);

}  // namespace reports
