// The preview of a document of many pages: it paints the page looked at and
// no other, steps and zooms, prints and saves the whole document, and goes
// through the print seam like every print.
#include "platform/ui/page_preview.h"

#include "platform/ui/file_dialog.h"

#include <QAction>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <set>

#include <gtest/gtest.h>

using namespace platform;

namespace {

// A4 pages, each with its number written large and a black square whose
// place says which page it is.
struct Document {
    int pages = 10000;
    mutable std::multiset<int> painted;
    mutable int printed = 0;

    PageSource source() const {
        PageSource s;
        s.pageCount = pages;
        s.paperMm = QSizeF(210, 297);
        s.paintPage = [this](QPainter& p, int page, double dpi) {
            painted.insert(page);
            const double mm = dpi / 25.4;
            p.fillRect(QRectF((10 + page % 10 * 15) * mm, 10 * mm, 10 * mm, 10 * mm), Qt::black);
        };
        return s;
    }
    PaintFunction print() const {
        return [this](QPrinter* printer) {
            QPainter p(printer);
            for (int i = 0; i < 3; ++i) {
                if (i > 0) printer->newPage();
                p.drawText(100, 100, QString::number(i + 1));
            }
            ++printed;
        };
    }
};

// Where page n's square is on a page image of the given dots per inch.
QPoint square(int page, double dpi) {
    const double mm = dpi / 25.4;
    return QPointF((15 + page % 10 * 15) * mm, 15 * mm).toPoint();
}

TEST(PagePreview, PaintsOnlyThePageLookedAt) {
    Document doc;
    QPrinter printer;
    PagePreview preview(doc.source(), doc.print(), printer);
    preview.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
    // Ten thousand pages, and only the first painted.
    EXPECT_EQ(doc.painted, (std::multiset<int>{0}));
    EXPECT_EQ(preview.findChild<QLabel*>(QStringLiteral("pageCountLabel"))->text(),
              QStringLiteral("第 1 页 共 10000 页"));
    EXPECT_EQ(preview.shownImage().pixelColor(square(0, 96)), QColor(Qt::black));
    EXPECT_EQ(preview.shownImage().pixelColor(square(1, 96)), QColor(Qt::white));

    struct Step {
        const char* action;  // or nullptr: the page box set to `box`
        int box;
        int shown;  // the page shown after, from 0
    };
    const Step steps[] = {
        {"nextPageAction", 0, 1},    {"nextPageAction", 0, 2},     {"previousPageAction", 0, 1},
        {"lastPageAction", 0, 9999}, {"nextPageAction", 0, 9999},  {nullptr, 5000, 4999},
        {"firstPageAction", 0, 0},   {"previousPageAction", 0, 0},
    };
    for (const Step& s : steps) {
        doc.painted.clear();
        if (s.action)
            preview.findChild<QAction*>(QString::fromLatin1(s.action))->trigger();
        else
            preview.findChild<QSpinBox*>(QStringLiteral("pageBox"))->setValue(s.box);
        EXPECT_EQ(preview.currentPage(), s.shown) << (s.action ? s.action : "box");
        // A step paints the new page once; staying on a page paints nothing.
        EXPECT_LE(doc.painted.size(), 1u);
        for (int page : doc.painted) EXPECT_EQ(page, s.shown);
        EXPECT_EQ(preview.shownImage().pixelColor(square(s.shown, 96)), QColor(Qt::black));
        EXPECT_EQ(preview.findChild<QSpinBox*>(QStringLiteral("pageBox"))->value(), s.shown + 1);
    }
    EXPECT_EQ(preview.pagesPainted(), 7);

    if (const QString dir = qEnvironmentVariable("DORVANE_GRAB_DIR"); !dir.isEmpty())
        preview.grab().save(dir + QStringLiteral("/page_preview.png"));

    // Zooming paints the same page larger.
    const QSize before = preview.shownImage().size();
    preview.findChild<QAction*>(QStringLiteral("zoomInAction"))->trigger();
    EXPECT_GT(preview.shownImage().width(), before.width());
    EXPECT_EQ(preview.shownImage().pixelColor(square(0, 96 * preview.zoom() / 100.0)), QColor(Qt::black));
}

TEST(PagePreview, PrintsAndSavesTheWholeDocument) {
    Document doc;
    QPrinter printer;
    PagePreview preview(doc.source(), doc.print(), printer);
    ScriptedPrints prints;
    prints.cancel();
    preview.findChild<QAction*>(QStringLiteral("printAction"))->trigger();
    EXPECT_EQ(doc.printed, 0);  // the print dialog was cancelled
    prints.confirm();
    preview.findChild<QAction*>(QStringLiteral("printAction"))->trigger();
    EXPECT_EQ(doc.printed, 1);

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("list.pdf"));
    ScriptedFileDialogs files;
    files.choose(pdf);
    preview.findChild<QAction*>(QStringLiteral("savePdfAction"))->trigger();
    EXPECT_EQ(doc.printed, 2);
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(5).startsWith("%PDF"));
}

TEST(PagePreview, TheSeamRecordsAPreviewOfTheWholeDocument) {
    Document doc;
    QPrinter printer;
    ScriptedPrints prints;
    previewPages(doc.source(), doc.print(), printer, QStringLiteral("打印预览"));
    ASSERT_EQ(prints.prints().size(), 1u);
    EXPECT_EQ(prints.prints()[0].call, PrintCall::Preview);
    EXPECT_EQ(prints.prints()[0].title, QStringLiteral("打印预览"));
    EXPECT_EQ(prints.prints()[0].pageCount(), 3);
    EXPECT_TRUE(doc.painted.empty());
}

}  // namespace
