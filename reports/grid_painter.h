#pragma once
// Printing a grid: the printer set up from the PrintSettings, and the pages
// of the plan painted one after the other. A long print shows its progress
// with a cancel button.

#include "reports/grid_content.h"
#include "reports/page_plan.h"
#include "reports/print_settings.h"

#include <QString>

#include <memory>

class QPainter;
class QPrinter;
class QWidget;

namespace reports {

// Paper, orientation, margins and copies of the settings on the printer. The
// printer paints on the whole sheet of paper (full page); the margins are
// the plan's.
void applyPrintSettings(QPrinter& printer, const PrintSettings& settings);

struct PaintResult {
    int pagesPainted = 0;
    int pageCount = 0;
    bool cancelled = false;
    QString failure;          // why the print stopped early
    bool fileFailed = false;  // ... because a record file failed while it was read
};

class GridPainter {
public:
    // Pages above this count show the progress window.
    static constexpr int kProgressFromPages = 8;

    // Paints every page of the content on the printer. progressParent owns
    // the progress window; with none, no progress is shown. On a cancel the
    // pages painted so far stay, except in a PDF file, which is removed so that
    // no cut-off file is taken for the whole print.
    static PaintResult paint(QPrinter* printer, const GridContent& content, const PrintSettings& settings,
                             QWidget* progressParent = nullptr);

    // The content as it prints: each row as high as its wrapping values need
    // (FittedRows, print_fit.h), at the settings' cell padding. Reads every
    // row's texts once; throws StoreError when a record file fails.
    static std::unique_ptr<GridContent> fitted(const GridContent& content, const PrintSettings& settings);

    // One page. The painter's unit is the device pixel of a printer of
    // `dpi` dots per inch, with its origin at the paper's top-left corner.
    static void paintPage(QPainter& painter, double dpi, const GridContent& content, const PagePlan& plan,
                          const PlannedPage& page, const PrintSettings& settings);

    static QString progressText() { return QStringLiteral("正在生成打印页……"); }
    static QString cancelText() { return QStringLiteral("取消"); }
};

}  // namespace reports
