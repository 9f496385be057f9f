// PrintSettings and how a grid is cut into pages by them.
#include "reports/page_plan.h"

#include "reports/print_settings.h"
#include "reports/sheet.h"

#include <memory>

#include <gtest/gtest.h>

using namespace reports;

namespace {

TEST(PrintSettings, DefaultsAreThoseOfTheGrid) {
    const PrintSettings s;
    for (int p = 1; p <= 19; ++p) {
        int expected = 0;
        if (p >= 3 && p <= 6) expected = 230;
        if (p == 8 || p == 9 || p == 16) expected = 1;
        EXPECT_EQ(s.value(p), expected) << "position " << p;
    }
    EXPECT_TRUE(s.heading().isEmpty());
    EXPECT_DOUBLE_EQ(s.leftMm(), 23.0);
    EXPECT_FALSE(s.landscape());
    EXPECT_EQ(s.copies(), 1);
    EXPECT_EQ(s.paper(), PrintSettings::A4);
    EXPECT_DOUBLE_EQ(s.scale(), 1.0);
    EXPECT_EQ(s.firstPageNumber(), 1);
}

TEST(PrintSettings, TextPositionAndOutOfRangeAreNotIntegers) {
    PrintSettings s;
    EXPECT_FALSE(s.set(11, 5));
    EXPECT_FALSE(s.set(0, 5));
    EXPECT_FALSE(s.set(20, 5));
    EXPECT_EQ(s.value(11), 0);
    EXPECT_EQ(s.value(20), 0);
    EXPECT_EQ(s, PrintSettings());
    s.setHeading(QStringLiteral("页眉"));
    EXPECT_EQ(s.heading(), QStringLiteral("页眉"));
}

struct Family {
    const char* name;
    PrintSettings settings;
    std::vector<std::pair<int, int>> positions;
};

TEST(PrintSettings, ReportFamiliesSetTheirPositionsOnly) {
    const Family families[] = {
        {"list",
         PrintSettings::listSheet(),
         {{1, 2}, {2, 1}, {3, 25}, {4, 100}, {5, 25}, {6, 100}, {7, 5}, {12, 1}, {19, -2}}},
        {"label",
         PrintSettings::labelSheet(),
         {{1, 1}, {2, 0}, {3, 100}, {4, 100}, {5, 100}, {6, 100}, {7, 5}, {12, 1}, {19, 0}}},
        {"single",
         PrintSettings::singleRecordSheet(),
         {{1, 0}, {2, 0}, {3, 45}, {4, 50}, {5, 50}, {6, 50}, {7, 5}, {12, 0}, {19, -2}}},
    };
    const PrintSettings defaults;
    for (const Family& f : families) {
        for (int p = 1; p <= 19; ++p) {
            int expected = defaults.value(p);
            for (const auto& [pos, v] : f.positions)
                if (pos == p) expected = v;
            EXPECT_EQ(f.settings.value(p), expected) << f.name << " position " << p;
        }
    }
    EXPECT_TRUE(PrintSettings::listSheet().landscape());
    EXPECT_TRUE(PrintSettings::listSheet().repeatFixedRows());
    EXPECT_TRUE(PrintSettings::listSheet().fitToWidth());
    EXPECT_DOUBLE_EQ(PrintSettings::listSheet().leftMm(), 2.5);
    EXPECT_DOUBLE_EQ(PrintSettings::listSheet().paddingMm(), 0.5);
}

// A sheet of `rows` rows of `height` pixels and `columns` columns of `width`.
Sheet grid(int rows, int columns, int width = 100, int height = 22, int fixed = 0) {
    Sheet s;
    s.reset(rows, columns);
    for (int c = 1; c <= columns; ++c) s.setColumnWidth(c, width);
    for (int r = 1; r <= rows; ++r) s.setRowHeight(r, height);
    s.SetFixedRows(fixed);
    return s;
}

double mm(double px) { return px * kMmPerSheetPixel; }

TEST(PagePlan, ListSheetOnLandscapeA4FitsTheWidthAndRepeatsTheHeader) {
    // 14 columns of 100 px (370 mm) on 292 mm between the margins.
    const Sheet s = grid(203, 14, 100, 22, 3);
    const PagePlan plan = planPages(s, PrintSettings::listSheet());
    EXPECT_DOUBLE_EQ(plan.paperMm.width(), 297);
    EXPECT_DOUBLE_EQ(plan.paperMm.height(), 210);
    EXPECT_NEAR(plan.scale, 292.0 / mm(1400), 1e-9);
    EXPECT_NEAR(plan.pages[0].leftMm, 2.5, 1e-9);  // fitted: the band fills the width
    for (const PlannedPage& p : plan.pages) {
        EXPECT_EQ(p.firstColumn, 1);
        EXPECT_EQ(p.lastColumn, 14);
    }
    // 190 mm of rows; every row is 22 px at the scale.
    const double row = plan.mm(22);
    const int perPage = int(190.0 / row + 1e-9);
    EXPECT_EQ(plan.pages[0].firstRow, 1);
    EXPECT_EQ(plan.pages[0].lastRow, perPage);
    EXPECT_FALSE(plan.pages[0].withFixedRows);
    ASSERT_GE(plan.pageCount(), 2);
    EXPECT_TRUE(plan.pages[1].withFixedRows);
    EXPECT_EQ(plan.pages[1].firstRow, perPage + 1);
    EXPECT_EQ(plan.pages[1].lastRow, perPage + perPage - 3);  // three fixed rows above the body
    EXPECT_EQ(plan.pages.back().lastRow, 203);
    for (std::size_t i = 1; i < plan.pages.size(); ++i)
        EXPECT_EQ(plan.pages[i].firstRow, plan.pages[i - 1].lastRow + 1) << i;
    EXPECT_EQ(plan.pages.back().number, plan.pageCount());
}

TEST(PagePlan, WithoutRepeatingTheFixedRowsPrintOnTheFirstPageOnly) {
    PrintSettings s = PrintSettings::listSheet();
    s.set(PrintSettings::RepeatFixedRows, 0);
    const PagePlan plan = planPages(grid(400, 3, 100, 22, 3), s);
    ASSERT_GE(plan.pageCount(), 2);
    for (const PlannedPage& p : plan.pages) EXPECT_FALSE(p.withFixedRows);
}

TEST(PagePlan, NarrowSheetIsNotEnlargedAndIsCentred) {
    const PagePlan plan = planPages(grid(5, 2, 100, 22), PrintSettings::listSheet());
    EXPECT_DOUBLE_EQ(plan.scale, 1.0);
    ASSERT_EQ(plan.pageCount(), 1);
    EXPECT_NEAR(plan.pages[0].leftMm, 2.5 + (292 - mm(200)) / 2, 1e-9);
}

TEST(PagePlan, PlacementAcrossThePage) {
    const Sheet s = grid(1, 2, 100, 22);
    const std::pair<int, double> cases[] = {
        {0, 23.0}, {-1, 23.0 + (210 - 46 - mm(200))}, {-2, 23.0 + (210 - 46 - mm(200)) / 2}, {150, 38.0}};
    for (const auto& [placement, left] : cases) {
        PrintSettings settings;
        settings.set(PrintSettings::Placement, placement);
        EXPECT_NEAR(planPages(s, settings).pages[0].leftMm, left, 1e-9) << placement;
    }
}

TEST(PagePlan, WideSheetWithoutFittingIsCutIntoBandsDownThenAcross) {
    // Portrait A4 with 23 mm margins: 164 mm = 619 px, so 6 columns of 100 px per band.
    PrintSettings settings;
    const Sheet s = grid(100, 14, 100, 22);
    const PagePlan plan = planPages(s, settings);
    EXPECT_DOUBLE_EQ(plan.scale, 1.0);
    std::vector<std::pair<int, int>> bands;
    for (const PlannedPage& p : plan.pages)
        if (bands.empty() || bands.back().first != p.firstColumn)
            bands.push_back({p.firstColumn, p.lastColumn});
    EXPECT_EQ(bands, (std::vector<std::pair<int, int>>{{1, 6}, {7, 12}, {13, 14}}));
    const int rowPages = plan.pageCount() / 3;
    EXPECT_EQ(plan.pageCount(), rowPages * 3);
    EXPECT_EQ(plan.pages[0].firstRow, 1);
    EXPECT_EQ(plan.pages[std::size_t(rowPages)].firstRow, 1);  // the second band starts at the top again
    EXPECT_EQ(plan.pages[std::size_t(rowPages)].firstColumn, 7);
}

TEST(PagePlan, FitToPageShrinksEverythingOntoOnePage) {
    PrintSettings settings;
    settings.set(PrintSettings::FitToPage, 1);
    const PagePlan plan = planPages(grid(300, 14, 100, 22), settings);
    EXPECT_EQ(plan.pageCount(), 1);
    EXPECT_LT(plan.scale, 0.5);
}

TEST(PagePlan, ScalePercentWhenNotFitted) {
    PrintSettings settings;
    settings.set(PrintSettings::ScalePercent, 50);
    const PagePlan plan = planPages(grid(10, 2), settings);
    EXPECT_DOUBLE_EQ(plan.scale, 0.5);
}

TEST(PagePlan, HeadingAndPageNumbersTakeRoomAndNumbersStartWhereAsked) {
    PrintSettings settings;
    settings.setHeading(QStringLiteral("客户资料"));
    settings.set(PrintSettings::PageNumbers, 2);
    settings.set(PrintSettings::FirstPageNumber, 5);
    const PagePlan plan = planPages(grid(200, 2), settings);
    EXPECT_DOUBLE_EQ(plan.topMm, 23 + kHeadingMm);
    EXPECT_DOUBLE_EQ(plan.bodyHeightMm, 297 - 46 - kHeadingMm - kFooterMm);
    EXPECT_EQ(plan.pages[0].number, 5);
    EXPECT_EQ(plan.pages[1].number, 6);
}

TEST(PagePlan, PaperSizes) {
    EXPECT_EQ(paperSizeMm(PrintSettings::A4), QSizeF(210, 297));
    EXPECT_EQ(paperSizeMm(PrintSettings::A3), QSizeF(297, 420));
    PrintSettings settings;
    settings.set(PrintSettings::PaperSize, PrintSettings::A3);
    settings.set(PrintSettings::Orientation, 2);
    EXPECT_EQ(planPages(grid(1, 1), settings).paperMm, QSizeF(420, 297));
}

TEST(PagePlan, EmptyContentStillGivesOnePage) {
    Sheet s;
    const PagePlan plan = planPages(s, PrintSettings::listSheet());
    ASSERT_EQ(plan.pageCount(), 1);
    EXPECT_LT(plan.pages[0].lastRow, plan.pages[0].firstRow);
}

TEST(PagePlan, RowTallerThanThePageGetsAPageOfItsOwn) {
    Sheet s = grid(3, 1, 100, 22);
    s.setRowHeight(2, 2000);
    const PagePlan plan = planPages(s, PrintSettings());
    ASSERT_EQ(plan.pageCount(), 3);
    EXPECT_EQ(plan.pages[1].firstRow, 2);
    EXPECT_EQ(plan.pages[1].lastRow, 2);
}

// Rows in blocks of `block` rows, each followed by `separators` empty rows,
// after a sheet's own rows.
class BlockRows : public SheetRows {
public:
    BlockRows(int blocks, int block, int separators, int height)
        : blocks_(blocks), block_(block), separators_(separators), height_(height) {}
    int rowCount() const override { return blocks_ * (block_ + separators_); }
    int rowHeight(int row) const override { return row >= 1 && row <= rowCount() ? height_ : 0; }
    CellData cell(int row, int) const override {
        CellData c;
        if (!separatorRow(row)) c.text = QString::number(row);
        return c;
    }
    int blockLast(int row) const override {
        const int in = (row - 1) % (block_ + separators_);
        return in < block_ ? row + block_ - 1 - in : row;
    }
    bool separatorRow(int row) const override { return (row - 1) % (block_ + separators_) >= block_; }

private:
    int blocks_, block_, separators_, height_;
};

TEST(PagePlan, BlocksAreNeverSplitAndNoPageStartsWithASeparator) {
    struct Case {
        const char* what;
        int headerRows;
        int blocks;
        int block;
        int separators;
        int height;
    };
    const Case cases[] = {
        {"labels of seven rows and a gap", 2, 300, 7, 1, 22},
        {"blocks of five, two gaps", 0, 200, 5, 2, 30},
        {"blocks of three, no gap", 1, 500, 3, 0, 40},
    };
    for (const Case& c : cases) {
        Sheet s = grid(c.headerRows, 4, 100, 22, c.headerRows);
        s.SetFollowingRows(std::make_shared<BlockRows>(c.blocks, c.block, c.separators, c.height));
        const PagePlan plan = planPages(s, PrintSettings::labelSheet());
        ASSERT_GE(plan.pageCount(), 2) << c.what;
        int next = 1;
        for (std::size_t i = 0; i < plan.pages.size(); ++i) {
            const PlannedPage& p = plan.pages[i];
            // Only separator rows are left out between two pages.
            for (int r = next; r < p.firstRow; ++r) EXPECT_TRUE(s.separatorRow(r)) << c.what << " row " << r;
            if (i > 0) EXPECT_FALSE(s.separatorRow(p.firstRow)) << c.what << " page " << i;
            // A page starts at the start of a block and ends at its end (or after its separators).
            for (int r = p.firstRow; r <= p.lastRow; ++r)
                if (!s.separatorRow(r) && r > c.headerRows) {
                    EXPECT_LE(s.blockLast(r), p.lastRow) << c.what << " page " << i << " row " << r;
                    r = s.blockLast(r);
                }
            next = p.lastRow + 1;
        }
        EXPECT_GE(plan.pages.back().lastRow, s.rowCount() - c.separators) << c.what;
        // The page is used: the next block would not have fitted.
        const PlannedPage& first = plan.pages[0];
        double used = 0;
        for (int r = first.firstRow; r <= first.lastRow; ++r) used += plan.mm(s.rowHeight(r));
        double nextBlock = 0;
        int r = first.lastRow + 1;
        while (s.separatorRow(r)) nextBlock += plan.mm(s.rowHeight(r++));
        for (int i = r; i <= s.blockLast(r); ++i) nextBlock += plan.mm(s.rowHeight(i));
        EXPECT_GT(used + nextBlock, plan.bodyHeightMm) << c.what;
    }
}

TEST(PagePlan, ABlockTallerThanAPageIsCutRowByRow) {
    Sheet s = grid(0, 2);
    s.SetFollowingRows(std::make_shared<BlockRows>(1, 60, 0, 40));  // 2,400 px in one block
    const PagePlan plan = planPages(s, PrintSettings());
    ASSERT_GE(plan.pageCount(), 2);
    EXPECT_EQ(plan.pages[0].firstRow, 1);
    EXPECT_LT(plan.pages[0].lastRow, 60);
    EXPECT_EQ(plan.pages.back().lastRow, 60);
}

}  // namespace
