#include "platform/ui/print_dialog.h"

#include "platform/ui/file_dialog.h"
#include "platform/ui/message_box.h"

#include <QAction>
#include <QFile>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QToolBar>

#include <gtest/gtest.h>

using platform::PrintCall;
using platform::PrintRecord;
using platform::ScriptedPrints;

namespace {

// Two pages: a black 2 x 1 inch block at (1 in, 1 in) on the first, a red
// 1 x 2 inch block at (3 in, 2 in) on the second. Inches in printer dots, so
// the drawing is the same at any printer resolution.
void twoBlocks(QPrinter* printer) {
    QPainter p(printer);
    const int dpi = printer->resolution();
    p.fillRect(QRect(dpi, dpi, 2 * dpi, dpi), Qt::black);
    printer->newPage();
    p.fillRect(QRect(3 * dpi, 2 * dpi, dpi, 2 * dpi), Qt::red);
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

int pdfPageCount(const QByteArray& pdf) {
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![a-zA-Z])"));
    return int(QString::fromLatin1(pdf).count(page));
}

bool isRed(QColor c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; }
bool isBlack(QColor c) { return c.red() < 60 && c.green() < 60 && c.blue() < 60; }
bool isWhite(QColor c) { return c.red() > 240 && c.green() > 240 && c.blue() > 240; }

}  // namespace

TEST(PrintSeam, PreviewIsRecordedWithItsTitleAndPages) {
    ScriptedPrints script;
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setDocName(QStringLiteral("客户资料"));
    platform::printPreview(twoBlocks, printer, QStringLiteral("打印预览"));

    ASSERT_EQ(script.prints().size(), 1u);
    const PrintRecord& r = script.prints()[0];
    EXPECT_EQ(r.call, PrintCall::Preview);
    EXPECT_EQ(r.title, QStringLiteral("打印预览"));
    EXPECT_EQ(r.docName, QStringLiteral("客户资料"));
    EXPECT_EQ(r.resolution, printer.resolution());
    ASSERT_EQ(r.pageCount(), 2);

    // A4 at 96 dpi: 8.27 x 11.69 inches.
    EXPECT_NEAR(r.pages[0].width(), 794, 1);
    EXPECT_NEAR(r.pages[0].height(), 1123, 1);

    const int dpi = printer.resolution();
    const QImage& first = r.pages[0];
    EXPECT_TRUE(isBlack(first.pixelColor(r.pagePixel(QPointF(1.5 * dpi, 1.5 * dpi)))));
    EXPECT_TRUE(isBlack(first.pixelColor(r.pagePixel(QPointF(2.9 * dpi, 1.1 * dpi)))));
    EXPECT_TRUE(isWhite(first.pixelColor(r.pagePixel(QPointF(3.2 * dpi, 1.5 * dpi)))));
    EXPECT_TRUE(isWhite(first.pixelColor(r.pagePixel(QPointF(3.5 * dpi, 3 * dpi)))));
    const QImage& second = r.pages[1];
    EXPECT_TRUE(isRed(second.pixelColor(r.pagePixel(QPointF(3.5 * dpi, 3 * dpi)))));
    EXPECT_TRUE(isWhite(second.pixelColor(r.pagePixel(QPointF(1.5 * dpi, 1.5 * dpi)))));

    // The block starts one inch from the printable area's corner, which is the
    // page margin away from the paper's corner.
    const QRect margins = printer.pageLayout().paintRectPixels(96);
    const QPoint corner = r.pagePixel(QPointF(dpi, dpi));
    EXPECT_NEAR(corner.x(), margins.x() + 96, 1);
    EXPECT_NEAR(corner.y(), margins.y() + 96, 1);
    EXPECT_TRUE(isWhite(first.pixelColor(corner - QPoint(2, 2))));
    EXPECT_TRUE(isBlack(first.pixelColor(corner + QPoint(2, 2))));
}

TEST(PrintSeam, PagesAlsoGoToAPdfFile) {
    ScriptedPrints script;
    QPrinter printer(QPrinter::HighResolution);
    platform::printPreview(twoBlocks, printer, QStringLiteral("预览"));
    ASSERT_EQ(script.prints().size(), 1u);
    const PrintRecord& r = script.prints()[0];
    ASSERT_FALSE(r.pdfPath.isEmpty());
    EXPECT_TRUE(r.pdfPath.startsWith(script.folder()));
    const QByteArray pdf = readAll(r.pdfPath);
    EXPECT_TRUE(pdf.startsWith("%PDF"));
    EXPECT_EQ(pdfPageCount(pdf), 2);
}

TEST(PrintSeam, DirectPrintIsRecordedAndRendered) {
    ScriptedPrints script;
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QStringLiteral("便签"));
    printer.setCopyCount(2);
    EXPECT_TRUE(platform::printDirect(twoBlocks, printer));
    ASSERT_EQ(script.prints().size(), 1u);
    const PrintRecord& r = script.prints()[0];
    EXPECT_EQ(r.call, PrintCall::Direct);
    EXPECT_TRUE(r.title.isEmpty());
    EXPECT_EQ(r.docName, QStringLiteral("便签"));
    EXPECT_EQ(r.copies, 2);
    EXPECT_EQ(r.pageCount(), 2);
}

TEST(PrintSeam, PrintDialogIsConfirmedUnlessScriptedOtherwise) {
    ScriptedPrints script;
    QPrinter printer;
    script.cancel();
    script.confirm([](QPrinter& p) { p.setCopyCount(3); });
    EXPECT_FALSE(platform::printDialog(printer, QStringLiteral("打印客户资料")));
    EXPECT_EQ(printer.copyCount(), 1);
    EXPECT_TRUE(platform::printDialog(printer, QStringLiteral("打印客户资料")));
    EXPECT_EQ(printer.copyCount(), 3);
    EXPECT_TRUE(platform::printDialog(printer));  // empty script: confirmed

    ASSERT_EQ(script.prints().size(), 3u);
    EXPECT_EQ(script.prints()[0].call, PrintCall::Dialog);
    EXPECT_EQ(script.prints()[0].title, QStringLiteral("打印客户资料"));
    EXPECT_FALSE(script.prints()[0].confirmed);
    EXPECT_TRUE(script.prints()[1].confirmed);
    EXPECT_EQ(script.prints()[1].copies, 3);
    EXPECT_TRUE(script.prints()[2].confirmed);
    EXPECT_EQ(script.prints()[0].pageCount(), 0);  // a dialog prints nothing itself
}

TEST(PrintSeam, InnerScriptTakesOverAndHandsBack) {
    ScriptedPrints outer;
    QPrinter printer;
    {
        ScriptedPrints inner;
        platform::printPreview(twoBlocks, printer, QStringLiteral("内"));
        EXPECT_EQ(inner.prints().size(), 1u);
    }
    platform::printPreview(twoBlocks, printer, QStringLiteral("外"));
    ASSERT_EQ(outer.prints().size(), 1u);
    EXPECT_EQ(outer.prints()[0].title, QStringLiteral("外"));
}

TEST(PrintSeam, HookSeesTheRenderedPrint) {
    ScriptedPrints script;
    int pages = -1;
    script.onPrint([&](const PrintRecord& r) { pages = r.pageCount(); });
    QPrinter printer;
    platform::printPreview(twoBlocks, printer, QStringLiteral("预览"));
    EXPECT_EQ(pages, 2);
    EXPECT_EQ(script.take().size(), 1u);
    EXPECT_TRUE(script.prints().empty());
}

TEST(PrintSeam, LandscapeAndPageResolutionAreHonoured) {
    ScriptedPrints script;
    script.setPageResolution(50);
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Landscape);
    platform::printPreview(twoBlocks, printer, QStringLiteral("横向"));
    ASSERT_EQ(script.prints().size(), 1u);
    const PrintRecord& r = script.prints()[0];
    EXPECT_EQ(r.pageLayout.orientation(), QPageLayout::Landscape);
    ASSERT_EQ(r.pageCount(), 2);
    EXPECT_NEAR(r.pages[0].width(), 11.69 * 50, 1);
    EXPECT_NEAR(r.pages[0].height(), 8.27 * 50, 1);
}

TEST(PrintSeam, TextClipAndTransformReachThePages) {
    ScriptedPrints script;
    QPrinter printer(QPrinter::HighResolution);
    platform::printDirect(
        [](QPrinter* printer) {
            QPainter p(printer);
            const int dpi = printer->resolution();
            // Clipped: only the left half inch of this block shows.
            p.save();
            p.setClipRect(QRect(0, 0, dpi / 2, 10 * dpi));
            p.fillRect(QRect(0, 0, 2 * dpi, dpi), Qt::red);
            p.restore();
            // No clip any more, and a moved origin.
            p.translate(4 * dpi, 0);
            p.fillRect(QRect(0, 0, dpi, dpi), Qt::black);
            // Text: large enough to leave dark pixels in its box.
            p.resetTransform();
            QFont font = p.font();
            font.setPointSize(48);
            p.setFont(font);
            p.setPen(Qt::black);
            p.drawText(QRect(0, 3 * dpi, 4 * dpi, dpi), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("客户"));
        },
        printer);
    ASSERT_EQ(script.prints().size(), 1u);
    const PrintRecord& r = script.prints()[0];
    ASSERT_EQ(r.pageCount(), 1);
    const QImage& page = r.pages[0];
    const int dpi = printer.resolution();
    EXPECT_TRUE(isRed(page.pixelColor(r.pagePixel(QPointF(0.25 * dpi, 0.5 * dpi)))));
    EXPECT_TRUE(isWhite(page.pixelColor(r.pagePixel(QPointF(1.5 * dpi, 0.5 * dpi)))));
    EXPECT_TRUE(isBlack(page.pixelColor(r.pagePixel(QPointF(4.5 * dpi, 0.5 * dpi)))));

    int dark = 0;
    const QRect textBox(r.pagePixel(QPointF(0, 3 * dpi)), r.pagePixel(QPointF(4 * dpi, 4 * dpi)));
    for (int y = textBox.top(); y < textBox.bottom(); ++y)
        for (int x = textBox.left(); x < textBox.right(); ++x)
            if (page.pixelColor(x, y).lightness() < 100) ++dark;
    EXPECT_GT(dark, 200);
    // 48 points are two thirds of an inch: nothing of the text below an inch from its top.
    int darkBelow = 0;
    const QRect below(r.pagePixel(QPointF(0, 4.05 * dpi)), r.pagePixel(QPointF(4 * dpi, 5 * dpi)));
    for (int y = below.top(); y < below.bottom(); ++y)
        for (int x = below.left(); x < below.right(); ++x)
            if (page.pixelColor(x, y).lightness() < 100) ++darkBelow;
    EXPECT_EQ(darkBelow, 0);
}

TEST(PrintSeam, NothingPaintedMeansNoPages) {
    ScriptedPrints script;
    QPrinter printer;
    platform::printPreview([](QPrinter*) {}, printer, QStringLiteral("空"));
    ASSERT_EQ(script.prints().size(), 1u);
    EXPECT_EQ(script.prints()[0].pageCount(), 0);
    EXPECT_TRUE(script.prints()[0].pdfPath.isEmpty());
}

TEST(PrintPreview, ToolBarSavesTheDocumentAsPdf) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    platform::ScriptedFileDialogs files;
    files.choose(dir.filePath(QStringLiteral("客户资料")));  // no extension: ".pdf" is added

    QPrinter printer(QPrinter::HighResolution);
    auto preview = platform::createPrintPreview(twoBlocks, printer, QStringLiteral("打印预览"));
    EXPECT_EQ(preview->windowTitle(), QStringLiteral("打印预览"));
    QToolBar* bar = preview->findChild<QToolBar*>();
    ASSERT_NE(bar, nullptr);
    QAction* save = nullptr;
    for (QAction* a : bar->actions())
        if (a->text() == platform::savePdfActionText()) save = a;
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->text(), QStringLiteral("另存为PDF…"));

    save->trigger();
    ASSERT_EQ(files.dialogs().size(), 1u);
    EXPECT_TRUE(files.dialogs()[0].save);
    EXPECT_EQ(files.dialogs()[0].filter, QStringLiteral("PDF文件(*.pdf)"));
    EXPECT_EQ(files.dialogs()[0].defaultExtension, QStringLiteral("pdf"));
    const QByteArray pdf = readAll(dir.filePath(QStringLiteral("客户资料.pdf")));
    EXPECT_TRUE(pdf.startsWith("%PDF"));
    EXPECT_EQ(pdfPageCount(pdf), 2);
}

TEST(PrintPreview, CancelledSaveWritesNothing) {
    QTemporaryDir dir;
    platform::ScriptedFileDialogs files;
    files.cancel();
    QPrinter printer;
    auto preview = platform::createPrintPreview(twoBlocks, printer);
    QAction* save = preview->findChild<QAction*>(QStringLiteral("savePdfAction"));
    ASSERT_NE(save, nullptr);
    save->trigger();
    EXPECT_EQ(files.dialogs().size(), 1u);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

TEST(PrintPreview, UnwritableFileIsReported) {
    platform::ScriptedFileDialogs files;
    platform::ScriptedMessageBoxes boxes;
    files.choose(QStringLiteral("/nonexistent-folder/客户资料.pdf"));
    QPrinter printer;
    auto preview = platform::createPrintPreview(twoBlocks, printer);
    preview->findChild<QAction*>(QStringLiteral("savePdfAction"))->trigger();
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_TRUE(boxes.boxes()[0].text.contains(QStringLiteral("/nonexistent-folder/客户资料.pdf")));
    EXPECT_EQ(boxes.boxes()[0].flags, platform::box::Stop);
}

TEST(SaveAsPdf, UsesThePageSettingsOfThePrinter) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("横向.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    ASSERT_TRUE(platform::saveAsPdf(twoBlocks, printer, path));
    const QByteArray pdf = readAll(path);
    EXPECT_TRUE(pdf.startsWith("%PDF"));
    // The page box is wider than high.
    static const QRegularExpression box(
        QStringLiteral("/MediaBox\\s*\\[\\s*0\\s+0\\s+([\\d.]+)\\s+([\\d.]+)"));
    const auto m = box.match(QString::fromLatin1(pdf));
    ASSERT_TRUE(m.hasMatch());
    EXPECT_GT(m.captured(1).toDouble(), m.captured(2).toDouble());
    EXPECT_FALSE(platform::saveAsPdf([](QPrinter*) {}, printer, dir.filePath(QStringLiteral("空.pdf"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("空.pdf"))));
}
