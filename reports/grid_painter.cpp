#include "reports/grid_painter.h"

#include "platform/ui/look.h"
#include "reports/print_fit.h"
#include "store/record_store.h"

#include <QApplication>
#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QProgressDialog>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace reports {

namespace {

constexpr double kLineWidth = 0.6;  // sheet pixels
const QColor kGridColour(0xC8, 0xC8, 0xC8);

QPageSize pageSizeOf(PrintSettings::Paper paper) {
    switch (paper) {
        case PrintSettings::A3:
            return QPageSize(QPageSize::A3);
        case PrintSettings::B5:
            return QPageSize(QPageSize::JisB5);
        case PrintSettings::Letter:
            return QPageSize(QPageSize::Letter);
        case PrintSettings::A4:
            break;
    }
    return QPageSize(QPageSize::A4);
}

QColor colourOf(int bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

// A text in device pixels of a printer of dpi dots per inch.
QFont deviceFont(double points, double dpi, bool bold) {
    QFont f = platform::programFont();
    f.setPixelSize(std::max(1, int(std::lround(points * dpi / 72.0))));
    f.setBold(bold);
    return f;
}

class PagePainter {
public:
    PagePainter(QPainter& p, const GridContent& content, const PagePlan& plan, const PlannedPage& page,
                const PrintSettings& settings)
        : p_(p), content_(content), page_(page), settings_(settings), fonts_(content) {
        (void)plan;
        padding_ = settings.paddingMm() / kMmPerSheetPixel;
        // x of each column of the band, and the band's right edge.
        double x = 0;
        for (int c = page.firstColumn; c <= page.lastColumn; ++c) {
            xs_.push_back(x);
            x += content.columnWidth(c);
        }
        xs_.push_back(x);
        if (page.withFixedRows) addRun(1, std::min(content.fixedRows(), content.rowCount()));
        addRun(page.firstRow, page.lastRow);
    }

    void paint() {
        for (const Run& run : runs_) paintCells(run);
        for (const Run& run : runs_) paintLines(run);
    }

private:
    struct Run {
        int first;
        int last;
        std::vector<double> ys;  // top of each row, then the bottom of the last
    };

    void addRun(int first, int last) {
        if (last < first) return;
        Run run{first, last, {}};
        double y = runs_.empty() ? 0.0 : runs_.back().ys.back();
        for (int r = first; r <= last; ++r) {
            run.ys.push_back(y);
            y += content_.rowHeight(r);
        }
        run.ys.push_back(y);
        runs_.push_back(std::move(run));
    }

    double x(int column) const { return xs_[std::size_t(column - page_.firstColumn)]; }

    // The rectangle of (row, column) in this run, merged ranges included
    // (cut at the run's and the band's end).
    QRectF cellRect(const Run& run, int row, int column) const {
        int lastRow = row, lastColumn = column;
        if (const auto merge = content_.mergeAt(row, column)) {
            lastRow = std::min(merge->bottom, run.last);
            lastColumn = std::min(merge->right, page_.lastColumn);
        }
        const double top = run.ys[std::size_t(row - run.first)];
        const double bottom = run.ys[std::size_t(lastRow - run.first + 1)];
        return QRectF(x(column), top, x(lastColumn + 1) - x(column), bottom - top);
    }

    void paintCells(const Run& run) {
        for (int r = run.first; r <= run.last; ++r) {
            for (int c = page_.firstColumn; c <= page_.lastColumn; ++c) {
                if (content_.coveredByMerge(r, c)) continue;
                const CellData cell = content_.cell(r, c);
                const QRectF rect = cellRect(run, r, c);
                if (cell.background != kNoBackground && settings_.printColours())
                    p_.fillRect(rect, colourOf(cell.background));
                if (!cell.picture.isEmpty()) paintPicture(rect, cell.picture);
                if (!cell.text.isEmpty()) paintText(rect, cell);
            }
        }
    }

    void paintPicture(const QRectF& rect, const QByteArray& bytes) {
        QImage image;
        if (!image.loadFromData(bytes) || image.isNull()) return;
        // A margin all round, so that the picture never touches the lines.
        const double margin = std::max(2.0, padding_);
        const QRectF room = rect.adjusted(margin, margin, -margin, -margin);
        if (room.width() <= 0 || room.height() <= 0) return;
        QSizeF size = image.size();
        size.scale(room.size(), Qt::KeepAspectRatio);
        const QRectF target(room.x() + (room.width() - size.width()) / 2,
                            room.y() + (room.height() - size.height()) / 2, size.width(), size.height());
        p_.drawImage(target, image);
    }

    void paintText(const QRectF& rect, const CellData& cell) {
        const QFont& f = fonts_.font(cell.format.font);
        p_.setFont(f);
        p_.setPen(Qt::black);
        const QRectF room = rect.adjusted(padding_, 0, -padding_, 0);
        if (room.width() <= 0) return;
        if (cell.format.wrap) {
            paintWrapped(rect, room, cell);
            return;
        }
        QFontMetricsF fm(f);
        QString text = cell.text;
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        if (fm.horizontalAdvance(text) > room.width())
            text = fm.elidedText(text, Qt::ElideRight, room.width());
        p_.drawText(room, int(cell.format.alignment) | Qt::TextSingleLine | Qt::TextDontClip, text);
    }

    // A value that wraps is broken into lines within its cell as the row
    // heights were measured (FittedRows), so that in a grown row it shows
    // whole. In a cell that did not grow (a fixed content) what does not fit
    // at the cell's font is printed smaller (down to about a third), and
    // whatever still does not fit is cut at the cell's edge rather than
    // printed over its neighbours.
    void paintWrapped(const QRectF& rect, const QRectF& textRoom, const CellData& cell) {
        const QRectF room = textRoom.adjusted(0, kWrapMargin, 0, -kWrapMargin);
        QFont font = fonts_.font(cell.format.font);
        std::unique_ptr<TextMeasure> smaller;
        const TextMeasure* measure = &fonts_.measure(cell.format.font);
        QStringList lines = measure->lines(cell.text, room.width());
        for (int step = 0; step < 6 && lines.size() * measure->lineHeight() > room.height() + 0.5; ++step) {
            font.setPixelSize(std::max(1, int(font.pixelSize() * 0.82)));
            smaller = std::make_unique<TextMeasure>(font);
            measure = smaller.get();
            lines = measure->lines(cell.text, room.width());
        }
        p_.setFont(font);
        const double lineHeight = measure->lineHeight();
        const double total = lines.size() * lineHeight;
        double y = room.top();
        if (cell.format.alignment & Qt::AlignVCenter)
            y += (room.height() - total) / 2;
        else if (cell.format.alignment & Qt::AlignBottom)
            y += room.height() - total;
        const int horizontal = int(cell.format.alignment & Qt::AlignHorizontal_Mask);
        p_.save();
        p_.setClipRect(rect, Qt::IntersectClip);
        for (const QString& line : lines) {
            p_.drawText(QRectF(room.left(), y, room.width(), lineHeight),
                        horizontal | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip, line);
            y += lineHeight;
        }
        p_.restore();
    }

    void paintLines(const Run& run) {
        QPen black(Qt::black, kLineWidth);
        QPen grey(kGridColour, kLineWidth);
        for (int r = run.first; r <= run.last; ++r) {
            for (int c = page_.firstColumn; c <= page_.lastColumn; ++c) {
                if (content_.coveredByMerge(r, c)) continue;
                const CellData cell = content_.cell(r, c);
                const QRectF rect = cellRect(run, r, c);
                if (settings_.printGrid() && cell.lines != cellLine::All) {
                    p_.setPen(grey);
                    p_.setBrush(Qt::NoBrush);
                    p_.drawRect(rect);
                }
                if (!settings_.printLines() || cell.lines == 0) continue;
                p_.setPen(black);
                if (cell.lines & cellLine::Left) p_.drawLine(rect.topLeft(), rect.bottomLeft());
                if (cell.lines & cellLine::Top) p_.drawLine(rect.topLeft(), rect.topRight());
                if (cell.lines & cellLine::Right) p_.drawLine(rect.topRight(), rect.bottomRight());
                if (cell.lines & cellLine::Bottom) p_.drawLine(rect.bottomLeft(), rect.bottomRight());
            }
        }
    }

    QPainter& p_;
    const GridContent& content_;
    const PlannedPage& page_;
    const PrintSettings& settings_;
    double padding_ = 0;
    std::vector<double> xs_;
    std::vector<Run> runs_;
    ContentFonts fonts_;
};

}  // namespace

void applyPrintSettings(QPrinter& printer, const PrintSettings& settings) {
    const QMarginsF margins(settings.leftMm(), settings.topMm(), settings.rightMm(), settings.bottomMm());
    printer.setPageLayout(QPageLayout(pageSizeOf(settings.paper()),
                                      settings.landscape() ? QPageLayout::Landscape : QPageLayout::Portrait,
                                      QMarginsF(), QPageLayout::Millimeter));
    printer.setPageMargins(margins, QPageLayout::Millimeter);
    printer.setFullPage(true);
    printer.setCopyCount(settings.copies());
}

void GridPainter::paintPage(QPainter& painter, double dpi, const GridContent& content, const PagePlan& plan,
                            const PlannedPage& page, const PrintSettings& settings) {
    const double dpmm = dpi / 25.4;
    const QTransform base = painter.transform();
    const double availWidth = plan.paperMm.width() - settings.leftMm() - settings.rightMm();

    if (!settings.heading().isEmpty()) {
        painter.setFont(deviceFont(12, dpi, true));
        painter.setPen(Qt::black);
        painter.drawText(
            QRectF(settings.leftMm() * dpmm, settings.topMm() * dpmm, availWidth * dpmm, kHeadingMm * dpmm),
            Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, settings.heading());
    }
    if (settings.pageNumbers() != 0) {
        const int last = settings.firstPageNumber() + plan.pageCount() - 1;
        const QString text = settings.pageNumbers() == 2
                                 ? QStringLiteral("第 %1 页 共 %2 页").arg(page.number).arg(last)
                                 : QStringLiteral("第 %1 页").arg(page.number);
        painter.setFont(deviceFont(9, dpi, false));
        painter.setPen(Qt::black);
        const double top = plan.paperMm.height() - settings.bottomMm() - kFooterMm;
        painter.drawText(QRectF(settings.leftMm() * dpmm, top * dpmm, availWidth * dpmm, kFooterMm * dpmm),
                         Qt::AlignHCenter | Qt::AlignBottom | Qt::TextSingleLine, text);
    }

    const double unit = dpmm * kMmPerSheetPixel * plan.scale;
    painter.translate(page.leftMm * dpmm, plan.topMm * dpmm);
    painter.scale(unit, unit);
    // The sheet stays between the margins: a column wider than the page is cut.
    const double right = (plan.paperMm.width() - settings.rightMm() - page.leftMm) * dpmm / unit;
    painter.setClipRect(QRectF(-kLineWidth, -kLineWidth, right + 2 * kLineWidth,
                               plan.bodyHeightMm * dpmm / unit + 2 * kLineWidth));
    PagePainter(painter, content, plan, page, settings).paint();
    painter.setClipping(false);
    painter.setTransform(base);
}

std::unique_ptr<GridContent> GridPainter::fitted(const GridContent& content, const PrintSettings& settings) {
    return std::make_unique<FittedRows>(content, settings.paddingMm() / kMmPerSheetPixel);
}

PaintResult GridPainter::paint(QPrinter* printer, const GridContent& content, const PrintSettings& settings,
                               QWidget* progressParent) {
    PaintResult result;
    const QSizeF paper = printer->pageLayout().fullRect(QPageLayout::Millimeter).size();
    // Rows grow so that their wrapping values print whole.
    std::unique_ptr<GridContent> fittedRows;
    try {
        fittedRows = fitted(content, settings);
    } catch (const store::StoreError& e) {
        result.failure = QString::fromStdString(e.what());
        result.fileFailed = true;
        return result;
    }
    const GridContent& printed = *fittedRows;
    const PagePlan plan = planPages(printed, settings, paper);
    result.pageCount = plan.pageCount();

    std::unique_ptr<QProgressDialog> progress;
    if (progressParent && plan.pageCount() > kProgressFromPages) {
        progress = std::make_unique<QProgressDialog>(progressText(), cancelText(), 0, plan.pageCount(),
                                                     progressParent);
        progress->setObjectName(QStringLiteral("printProgress"));
        progress->setWindowTitle(QStringLiteral("打印"));
        progress->setWindowModality(Qt::ApplicationModal);
        progress->setMinimumDuration(300);
        progress->setValue(0);
    }

    QPainter painter;
    if (!painter.begin(printer)) {
        result.failure = QStringLiteral("打印机不能开始打印。");
        return result;
    }
    const double dpi = printer->resolution();
    for (int i = 0; i < plan.pageCount(); ++i) {
        if (i > 0 && !printer->newPage()) {
            result.failure = QStringLiteral("打印机不能开始新的一页。");
            break;
        }
        try {
            paintPage(painter, dpi, printed, plan, plan.pages[std::size_t(i)], settings);
        } catch (const store::StoreError& e) {
            result.failure = QString::fromStdString(e.what());
            result.fileFailed = true;
            break;
        }
        ++result.pagesPainted;
        if (progress) {
            progress->setValue(i + 1);
            if (progress->wasCanceled()) {
                result.cancelled = i + 1 < plan.pageCount();
                break;
            }
        }
    }
    painter.end();
    if (progress) progress->reset();
    if (result.cancelled && printer->outputFormat() == QPrinter::PdfFormat &&
        !printer->outputFileName().isEmpty())
        QFile::remove(printer->outputFileName());
    return result;
}

}  // namespace reports
