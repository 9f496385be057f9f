#include "reports/page_plan.h"

#include <algorithm>

namespace reports {

QSizeF paperSizeMm(PrintSettings::Paper paper) {
    switch (paper) {
        case PrintSettings::A3:
            return {297, 420};
        case PrintSettings::B5:
            return {182, 257};
        case PrintSettings::Letter:
            return {215.9, 279.4};
        case PrintSettings::A4:
            break;
    }
    return {210, 297};
}

PagePlan planPages(const GridContent& content, const PrintSettings& settings) {
    QSizeF paper = paperSizeMm(settings.paper());
    if (settings.landscape()) paper.transpose();
    return planPages(content, settings, paper);
}

PagePlan planPages(const GridContent& content, const PrintSettings& settings, QSizeF paperMm) {
    PagePlan plan;
    plan.paperMm = paperMm;
    const double availWidth = std::max(1.0, paperMm.width() - settings.leftMm() - settings.rightMm());
    double availHeight = paperMm.height() - settings.topMm() - settings.bottomMm();
    if (!settings.heading().isEmpty()) availHeight -= kHeadingMm;
    if (settings.pageNumbers() != 0) availHeight -= kFooterMm;
    availHeight = std::max(1.0, availHeight);
    plan.topMm = settings.topMm() + (settings.heading().isEmpty() ? 0.0 : kHeadingMm);
    plan.bodyHeightMm = availHeight;

    const int rows = content.rowCount();
    const int columns = content.columnCount();
    double totalWidth = 0;
    for (int c = 1; c <= columns; ++c) totalWidth += content.columnWidth(c);
    double totalHeight = 0;
    for (int r = 1; r <= rows; ++r) totalHeight += content.rowHeight(r);

    const double k = kMmPerSheetPixel;
    double scale = settings.scale();
    if (settings.fitToPage() && totalWidth > 0 && totalHeight > 0)
        scale = std::min({1.0, availWidth / (totalWidth * k), availHeight / (totalHeight * k)});
    else if ((settings.fitToWidth() || settings.fitToPage()) && totalWidth > 0)
        scale = std::min(1.0, availWidth / (totalWidth * k));
    plan.scale = scale;

    // Column bands that fit the width (a column wider than the page is a band
    // of its own, cut at the margin).
    struct Band {
        int first;
        int last;
        double width;
    };
    std::vector<Band> bands;
    if (columns == 0) {
        bands.push_back({1, 0, 0});
    } else {
        Band band{1, 0, 0};
        for (int c = 1; c <= columns; ++c) {
            const double w = plan.mm(content.columnWidth(c));
            if (c > band.first && band.width + w > availWidth + 1e-6) {
                band.last = c - 1;
                bands.push_back(band);
                band = {c, 0, 0};
            }
            band.width += w;
        }
        band.last = columns;
        bands.push_back(band);
    }

    // Row pages: the fixed rows open the first page as rows of their own and
    // are repeated above the later pages when the settings ask for it (and a
    // page has room for more than them).
    const int fixed = std::clamp(content.fixedRows(), 0, rows);
    double fixedHeight = 0;
    for (int r = 1; r <= fixed; ++r) fixedHeight += plan.mm(content.rowHeight(r));
    const bool repeat = settings.repeatFixedRows() && fixed > 0 && fixedHeight < availHeight;
    struct RowPage {
        int first;
        int last;
        bool withFixed;
    };
    std::vector<RowPage> rowPages;
    if (rows == 0) {
        rowPages.push_back({1, 0, false});
    } else {
        int r = 1;
        bool withFixed = false;
        while (r <= rows) {
            // A page does not start with a row that only parts two blocks.
            if (!rowPages.empty())
                while (r <= rows && content.separatorRow(r)) ++r;
            if (r > rows) break;
            const double room = availHeight - (withFixed ? fixedHeight : 0.0);
            RowPage page{r, r - 1, withFixed};
            double used = 0;
            while (r <= rows) {
                // A block goes onto the page whole or not at all; one taller
                // than a page is cut row by row.
                const int last = std::clamp(content.blockLast(r), r, rows);
                double h = 0;
                for (int i = r; i <= last; ++i) h += plan.mm(content.rowHeight(i));
                const bool empty = page.last < page.first;
                if (!empty && used + h > room + 1e-6) break;
                if (h > room + 1e-6 && last > r) {
                    // Too tall for any page: as many of its rows as fit.
                    for (; r <= last; ++r) {
                        const double rh = plan.mm(content.rowHeight(r));
                        if (page.last >= page.first && used + rh > room + 1e-6) break;
                        used += rh;
                        page.last = r;
                    }
                    break;
                }
                used += h;
                page.last = last;
                r = last + 1;
            }
            rowPages.push_back(page);
            withFixed = repeat;
        }
    }

    int number = settings.firstPageNumber();
    for (const Band& band : bands) {
        double left = settings.leftMm();
        const int placement = settings.placement();
        if (placement == -2)
            left += std::max(0.0, (availWidth - band.width) / 2);
        else if (placement == -1)
            left += std::max(0.0, availWidth - band.width);
        else if (placement > 0)
            left += placement / 10.0;
        for (const RowPage& rp : rowPages) {
            PlannedPage page;
            page.number = number++;
            page.firstRow = rp.first;
            page.lastRow = rp.last;
            page.firstColumn = band.first;
            page.lastColumn = band.last;
            page.withFixedRows = rp.withFixed;
            page.leftMm = left;
            plan.pages.push_back(page);
        }
    }
    return plan;
}

}  // namespace reports
