// The report grid on screen and on paper: a template sheet and a record file,
// printed through the print seam into page images.
#include "reports/report_grid.h"

#include "platform/ui/message_box.h"
#include "platform/ui/print_dialog.h"
#include "reports/grid_painter.h"
#include "reports/page_plan.h"
#include "reports/record_source_model.h"
#include "store/tables.h"
#include "tests/regions/region_data.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace reports;
namespace f = store::customer;

namespace {

QString sourceFile(const char* name) {
    return QStringLiteral(DORVANE_SOURCE_DIR "/data/") + QLatin1String(name);
}

void keep(const QImage& image, const QString& name) {
    const QString dir = qEnvironmentVariable("DORVANE_GRAB_DIR");
    if (!dir.isEmpty()) image.save(QDir(dir).filePath(name));
}

bool dark(QColor c) { return c.lightness() < 100; }

// Dark pixels inside a rectangle of an image.
int darkPixels(const QImage& image, const QRect& r) {
    int n = 0;
    const QRect area = r.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (dark(image.pixelColor(x, y))) ++n;
    return n;
}

QByteArray jpeg(QColor colour) {
    QImage image(60, 40, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

struct GridData : testsupport::RegionData {
    void add(int n, int photoEvery = 0) {
        std::vector<store::Values> batch;
        for (int i = 1; i <= n; ++i) {
            store::Values v(f::kFieldCount, QString());
            v[f::Name - 1] = QStringLiteral("客户公司%1").arg(i);
            v[f::Address - 1] = QStringLiteral("中山路%1号").arg(i);
            v[f::Region - 1] = QStringLiteral("西湖区");
            v[f::Photo - 1] = photoEvery && i % photoEvery == 0 ? jpeg(Qt::red) : QByteArray();
            batch.push_back(v);
        }
        customers().appendAll(batch);
    }
    QString khb() const { return program.dataFile(QStringLiteral("khb.edb")); }
};

class ReportGridTest : public ::testing::Test {
protected:
    ReportGridTest() {
        grid.resize(593, 408);
        grid.attachProgram(data.program);
    }
    GridData data;
    ReportGrid grid;
    platform::ScriptedPrints prints;
    platform::ScriptedMessageBoxes boxes;
};

TEST_F(ReportGridTest, ListTemplatePrintsTitleHeaderAndLinedRowsOnLandscapeA4) {
    ASSERT_TRUE(grid.LoadTemplate(sourceFile("dadyk.grd")));
    grid.PrepareSheet();
    grid.SetCellText(1, 1, QStringLiteral("东方贸易公司客户资料"));
    grid.SetCellText(2, 1, QStringLiteral("公司地址：杭州市"));
    for (int c = 1; c <= 14; ++c) grid.SetCellText(3, c, QStringLiteral("字段%1").arg(c));
    grid.SetFixedRows(3);
    grid.AppendRows(1);
    for (int i = 1; i <= 5; ++i) {
        for (int c = 1; c <= 14; ++c) grid.SetCellText(i + 3, c, QStringLiteral("值%1").arg(i));
        grid.SetRangeBorders(i + 3, 1, 14, 63);
        grid.AppendRows(1);
    }
    grid.SetPrintSettings(PrintSettings::listSheet());
    grid.Preview();

    ASSERT_EQ(prints.prints().size(), 1u);
    const platform::PrintRecord& r = prints.prints()[0];
    EXPECT_EQ(r.call, platform::PrintCall::Preview);
    EXPECT_EQ(r.title, QStringLiteral("打印预览"));
    ASSERT_EQ(r.pageCount(), 1);
    const QImage& page = r.pages[0];
    keep(page, QStringLiteral("list_sheet_page.png"));
    EXPECT_NEAR(page.width(), 1123, 1);  // landscape A4 at 96 dpi
    EXPECT_NEAR(page.height(), 794, 1);
    EXPECT_EQ(grid.lastPrint().pagesPainted, 1);

    // Where the rows are: the plan of the same sheet.
    const PagePlan plan = planPages(*grid.printContent(), PrintSettings::listSheet(), QSizeF(297, 210));
    const double px = 96 / 25.4;  // page image pixels per millimetre
    const auto rowTop = [&](int row) {
        double mm = plan.topMm;
        for (int i = 1; i < row; ++i) mm += plan.mm(grid.sheet().rowHeight(i));
        return int(mm * px);
    };
    const int left = int(plan.pages[0].leftMm * px);
    const int width = int(plan.mm(1354) * px);
    // The title: dark text in the middle of row 1, nothing at its far left.
    EXPECT_GT(darkPixels(page, QRect(left + width / 3, rowTop(1) + 2, width / 3, rowTop(2) - rowTop(1) - 4)),
              50);
    // The header row is grey and lined.
    const QColor header = page.pixelColor(left + 30, rowTop(3) + 3);
    EXPECT_GT(header.lightness(), 190);
    EXPECT_LT(header.lightness(), 245);
    // Row 4 has a line across its top and its bottom.
    const int y4 = rowTop(4), y5 = rowTop(5);
    int lineRows = 0;
    for (int y = y4 - 1; y <= y5 + 1; ++y)
        if (darkPixels(page, QRect(left + 5, y, width - 10, 1)) > width * 0.9) ++lineRows;
    EXPECT_GE(lineRows, 2);
    // Nothing is printed below the last row.
    EXPECT_EQ(darkPixels(page, QRect(0, rowTop(10) + 4, page.width(), page.height() - rowTop(10) - 4)), 0);
}

TEST_F(ReportGridTest, BackgroundsAndPicturesPrintInTheirCells) {
    ASSERT_TRUE(grid.LoadTemplate(sourceFile("bqdy.grd")));
    grid.SetRangeBackground(3, 1, 8, 0xC0C0C0);
    grid.SetRangeBackground(5, 1, 8, 0x0000FF);  // red as 0xBBGGRR
    grid.SetCellPicture(7, 3, jpeg(QColor(0, 0, 255)));
    grid.SetPrintSettings(PrintSettings::labelSheet());
    grid.Preview();
    ASSERT_EQ(prints.prints().size(), 1u);
    const platform::PrintRecord& r = prints.prints()[0];
    ASSERT_EQ(r.pageCount(), 1);
    const QImage& page = r.pages[0];
    keep(page, QStringLiteral("label_sheet_page.png"));
    const PagePlan plan = planPages(*grid.printContent(), PrintSettings::labelSheet(), QSizeF(297, 210));
    const double px = 96 / 25.4;
    const auto top = [&](int row) {
        double mm = plan.topMm;
        for (int i = 1; i < row; ++i) mm += plan.mm(grid.sheet().rowHeight(i));
        return mm * px;
    };
    const auto left = [&](int column) {
        double mm = plan.pages[0].leftMm;
        for (int i = 1; i < column; ++i) mm += plan.mm(grid.sheet().columnWidth(i));
        return mm * px;
    };
    const auto at = [&](int row, int column) {
        return page.pixelColor(int(left(column) + 4), int(top(row) + (top(row + 1) - top(row)) / 2));
    };
    EXPECT_EQ(at(3, 1), QColor(0xC0, 0xC0, 0xC0));
    EXPECT_EQ(at(4, 1), QColor(Qt::white));
    const QColor red = at(5, 2);
    EXPECT_GT(red.red(), 200);
    EXPECT_LT(red.green(), 40);
    const QColor blue = page.pixelColor(int((left(3) + left(4)) / 2), int((top(7) + top(8)) / 2));
    EXPECT_LT(blue.red(), 60);
    EXPECT_GT(blue.blue(), 180);
}

TEST_F(ReportGridTest, ColoursOffPrintsWhite) {
    Sheet& s = grid.sheet();
    s.reset(2, 2);
    grid.SetRangeBackground(1, 1, 2, 2, 0x000000);
    PrintSettings settings;
    settings.set(PrintSettings::Colours, 0);
    grid.SetPrintSettings(settings);
    grid.Preview();
    const QImage& page = prints.prints().at(0).pages.at(0);
    const int x = int((23 + 5) * 96 / 25.4), y = int((23 + 2) * 96 / 25.4);
    EXPECT_EQ(page.pixelColor(x, y), QColor(Qt::white));
}

TEST_F(ReportGridTest, RecordFileShowsOneRowPerRecordAndCurrentRowIsTheRecordNumber) {
    data.add(1000, 20);
    grid.setSourceFile(data.khb());
    EXPECT_EQ(grid.SourceFile(), data.khb());
    EXPECT_TRUE(grid.showsRecordFile());
    ASSERT_EQ(grid.model(), grid.recordModel());
    EXPECT_EQ(grid.model()->rowCount(), 1000);
    EXPECT_EQ(grid.model()->columnCount(), 16);
    EXPECT_EQ(grid.model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("客户名称"));
    EXPECT_EQ(grid.CurrentRow(), 0);
    grid.show();
    QApplication::processEvents();
    // Only what shows was read.
    EXPECT_LE(grid.recordModel()->pages().pageReads(), 2);
    grid.scrollToBottom();
    QApplication::processEvents();
    grid.setCurrentIndex(grid.model()->index(999, 0));
    EXPECT_EQ(grid.CurrentRow(), 1000);
    EXPECT_LE(grid.recordModel()->pages().pageReads(), 6);
    keep(grid.grab().toImage(), QStringLiteral("report_grid_records.png"));
    // A photo shows as a small picture.
    EXPECT_TRUE(grid.model()->data(grid.model()->index(19, 15), Qt::DecorationRole).canConvert<QImage>());
    EXPECT_FALSE(grid.model()->data(grid.model()->index(18, 15), Qt::DecorationRole).isValid());
    // The customer table's cursor is where it was.
    EXPECT_EQ(data.customers().position(), 1000);

    // Setting the same file again reads it afresh and keeps the row.
    data.addCustomer(QStringLiteral("新客户"), QStringLiteral("西湖区"));
    grid.setSourceFile(data.khb());
    EXPECT_EQ(grid.model()->rowCount(), 1001);
    EXPECT_EQ(grid.CurrentRow(), 1000);

    // An empty path shows the sheet again.
    grid.setSourceFile(QString());
    EXPECT_FALSE(grid.showsRecordFile());
    EXPECT_NE(grid.model(), grid.recordModel());
}

TEST_F(ReportGridTest, RowActivatedOnDoubleClickAndEnter) {
    data.add(10);
    grid.setSourceFile(data.khb());
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    QSignalSpy activated(&grid, &ReportGrid::RowActivated);
    const QRect cell = grid.visualRect(grid.model()->index(2, 1));
    // A double click: the press and release of the first click, then the second.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(activated.count(), 1);
    EXPECT_EQ(grid.CurrentRow(), 3);
    QTest::keyClick(&grid, Qt::Key_Down);
    QTest::keyClick(&grid, Qt::Key_Return);
    EXPECT_EQ(activated.count(), 2);
    EXPECT_EQ(grid.CurrentRow(), 4);
    QTest::keyClick(&grid, Qt::Key_Enter);
    EXPECT_EQ(activated.count(), 3);
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(activated.count(), 3);  // a single click only moves the cursor
}

TEST_F(ReportGridTest, RightButtonIsAnnouncedAndScaleResizesTheGrid) {
    data.add(3);
    grid.setSourceFile(data.khb());
    grid.show();
    QSignalSpy right(&grid, &ReportGrid::rightButtonPressed);
    QTest::mouseClick(grid.viewport(), Qt::RightButton, {}, QPoint(20, 10));
    EXPECT_EQ(right.count(), 1);
    EXPECT_EQ(grid.Scale(), 100);
    const int width = grid.horizontalHeader()->sectionSize(0);
    const int height = grid.verticalHeader()->sectionSize(0);
    grid.setScale(200);
    EXPECT_EQ(grid.Scale(), 200);
    EXPECT_EQ(grid.horizontalHeader()->sectionSize(0), 2 * width);
    EXPECT_EQ(grid.verticalHeader()->sectionSize(0), 2 * height);
    EXPECT_NEAR(grid.font().pointSizeF(), 18, 0.01);
    grid.setScale(60);
    EXPECT_EQ(grid.horizontalHeader()->sectionSize(0), width * 60 / 100);
}

TEST_F(ReportGridTest, RecordFilePrintsAHeaderRowOnEveryPage) {
    data.add(120);
    grid.setSourceFile(data.khb());
    grid.SetPrintSettings(PrintSettings::listSheet());
    grid.Preview();
    ASSERT_EQ(prints.prints().size(), 1u);
    const platform::PrintRecord& r = prints.prints()[0];
    const PagePlan plan = planPages(*grid.printContent(), PrintSettings::listSheet(), QSizeF(297, 210));
    ASSERT_GE(plan.pageCount(), 2);
    ASSERT_EQ(r.pageCount(), plan.pageCount());
    keep(r.pages[1], QStringLiteral("record_list_page2.png"));
    // The top row of the second page is the grey header row.
    const double px = 96 / 25.4;
    const QColor header =
        r.pages[1].pixelColor(int((plan.pages[1].leftMm + 2) * px), int((plan.topMm + 1.5) * px));
    EXPECT_EQ(header, QColor(0xE0, 0xE0, 0xE0));
    EXPECT_TRUE(plan.pages[1].withFixedRows);
    EXPECT_EQ(plan.pages.back().lastRow, 121);
}

TEST_F(ReportGridTest, MissingRecordFileShowsNothingAndPrintsAnEmptyPage) {
    grid.setSourceFile(data.program.dataFile(QStringLiteral("dyk.edb")));
    EXPECT_EQ(grid.model()->rowCount(), 0);
    EXPECT_EQ(grid.model()->columnCount(), 0);
    grid.SetPrintSettings(PrintSettings::listSheet());
    grid.Preview();
    ASSERT_EQ(prints.prints().size(), 1u);
    ASSERT_EQ(prints.prints()[0].pageCount(), 1);
    EXPECT_EQ(darkPixels(prints.prints()[0].pages[0], prints.prints()[0].pages[0].rect()), 0);
}

TEST_F(ReportGridTest, FileOutsideTheDataFolderIsRefused) {
    EXPECT_THROW(grid.setSourceFile(data.run.runDir() + QStringLiteral("/khb.edb")), store::StoreError);
    EXPECT_EQ(grid.model()->rowCount(), 0);
}

TEST_F(ReportGridTest, AFileThatFailsWhileShownIsToldOnce) {
    data.add(300);
    grid.setSourceFile(data.khb());
    grid.show();
    QApplication::processEvents();
    data.program.closeAllTables();
    grid.scrollToBottom();
    grid.viewport()->repaint();
    grid.scrollToTop();
    grid.viewport()->repaint();
    QApplication::processEvents();
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].flags, platform::box::Stop);
}

TEST_F(ReportGridTest, PrintSetupAndDirectPrint) {
    grid.sheet().reset(3, 3);
    grid.SetCellText(1, 1, QStringLiteral("直接打印"));
    prints.cancel();
    EXPECT_FALSE(grid.PrintSetup());
    prints.confirm();
    EXPECT_TRUE(grid.PrintSetup());
    grid.Print(QStringLiteral("东方客户资料"));
    ASSERT_EQ(prints.prints().size(), 3u);
    EXPECT_EQ(prints.prints()[2].call, platform::PrintCall::Direct);
    EXPECT_EQ(prints.prints()[2].docName, QStringLiteral("东方客户资料"));
    EXPECT_EQ(prints.prints()[2].pageCount(), 1);
    EXPECT_GT(darkPixels(prints.prints()[2].pages[0], prints.prints()[2].pages[0].rect()), 20);
}

TEST_F(ReportGridTest, SingleCustomerTemplateLooksRight) {
    ASSERT_TRUE(grid.LoadTemplate(sourceFile("ddzldy.grd")));
    grid.SetCellText(1, 1, QStringLiteral("东方贸易公司客户资料"));
    const std::pair<int, const char*> captions[] = {{2, "客户名称"},   {3, "客户地址"},  {4, "联系人"},
                                                    {5, "联系人手机"}, {6, "公司电话2"}, {7, "网页"},
                                                    {8, "公司帐号"},   {9, "所属地区"},  {10, "备注"}};
    for (const auto& [row, text] : captions) {
        grid.SetCellText(row, 1, QString::fromUtf8(text));
        grid.SetCellText(row, 2, QStringLiteral("杭州华鑫电子科技有限公司"));
    }
    grid.SetCellText(4, 4, QStringLiteral("联系电话"));
    grid.SetCellText(7, 5, QStringLiteral("电子邮件"));
    grid.SetCellText(7, 6, QStringLiteral("sales@hxdz.com.cn"));
    grid.SetCellPicture(2, 7, jpeg(QColor(30, 120, 200)));
    for (const auto& [r, c, n] : {std::tuple{2, 2, 8}, {4, 5, 3}, {6, 7, 1}, {5, 8, 1}})
        grid.FormatRange(r, c, n, 1, 165);
    grid.SetPrintSettings(PrintSettings::singleRecordSheet());
    grid.Preview();
    ASSERT_EQ(prints.prints().size(), 1u);
    ASSERT_EQ(prints.prints()[0].pageCount(), 1);
    keep(prints.prints()[0].pages[0], QStringLiteral("single_customer_page.png"));
    grid.show();
    QApplication::processEvents();
    keep(grid.grab().toImage(), QStringLiteral("single_customer_grid.png"));
}

// Two rows of one column: the first holds a wrapping value far too long for
// it (or a picture), the second nothing.
class OneLongCell : public GridContent {
public:
    explicit OneLongCell(CellData first) : first_(std::move(first)) {}
    int rowCount() const override { return 2; }
    int columnCount() const override { return 1; }
    int fixedRows() const override { return 0; }
    int columnWidth(int) const override { return 200; }
    int rowHeight(int) const override { return 60; }
    SheetFont font(int) const override { return SheetFont{}; }
    CellData cell(int row, int column) const override {
        return row == 1 && column == 1 ? first_ : CellData{};
    }

private:
    CellData first_;
};

QImage paintedPage(const GridContent& content, double dpi) {
    const PrintSettings settings = PrintSettings::singleRecordSheet();
    const PagePlan plan = planPages(content, settings);
    const double pxPerMm = dpi / 25.4;
    QImage page(int(plan.paperMm.width() * pxPerMm), int(plan.paperMm.height() * pxPerMm),
                QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter p(&page);
    GridPainter::paintPage(p, dpi, content, plan, plan.pages.at(0), settings);
    p.end();
    return page;
}

// Pixels that are not white (text is drawn antialiased).
int inkPixels(const QImage& image, const QRect& r) {
    int n = 0;
    const QRect area = r.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) n += image.pixelColor(x, y).lightness() < 240;
    return n;
}

// Where the first cell lies on the page: its lines printed on their own.
QRect firstCellOnPage(double dpi) {
    CellData lined;
    lined.lines = cellLine::All;
    const QImage page = paintedPage(OneLongCell(lined), dpi);
    QRect box;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (dark(page.pixelColor(x, y))) box |= QRect(x, y, 1, 1);
    return box;
}

TEST_F(ReportGridTest, AWrappedValueAndAPictureStayInsideTheirCell) {
    const double dpi = 150;
    const QRect cell = firstCellOnPage(dpi);
    ASSERT_GT(cell.width(), 50);
    ASSERT_GT(cell.height(), 20);
    const auto outside = [&](const QImage& page) {
        const QRect around = cell.adjusted(-1, -1, 1, 1);
        return inkPixels(page, page.rect()) - inkPixels(page, around);
    };

    CellData remark;
    remark.format.wrap = true;
    remark.format.alignment = Qt::AlignLeft | Qt::AlignTop;
    for (int i = 0; i < 40; ++i) remark.text += QStringLiteral("老客户年底回访并送样品%1，").arg(i);
    const QImage page = paintedPage(OneLongCell(remark), dpi);
    keep(page, QStringLiteral("long_wrapped_value.png"));
    EXPECT_GT(inkPixels(page, cell), 200);  // the value is printed ...
    EXPECT_EQ(outside(page), 0);            // ... and nothing of it outside its cell

    // A picture keeps off the cell's edges.
    CellData photo;
    photo.picture = jpeg(Qt::black);
    const QImage photoPage = paintedPage(OneLongCell(photo), dpi);
    EXPECT_GT(darkPixels(photoPage, cell), 100);
    EXPECT_EQ(outside(photoPage), 0);
    for (const QRect& edge : {QRect(cell.left(), cell.top(), cell.width(), 2),
                              QRect(cell.left(), cell.bottom() - 1, cell.width(), 2),
                              QRect(cell.left(), cell.top(), 2, cell.height()),
                              QRect(cell.right() - 1, cell.top(), 2, cell.height())})
        EXPECT_EQ(darkPixels(photoPage, edge), 0) << edge.x() << "," << edge.y();
}

// A long sheet whose reader presses the progress window's cancel button when
// it reaches row 200, as a user would while the pages are made.
class CancellingContent : public GridContent {
public:
    CancellingContent(const Sheet& sheet, QWidget* window) : sheet_(sheet), window_(window) {}
    int rowCount() const override { return sheet_.rowCount(); }
    int columnCount() const override { return sheet_.columnCount(); }
    int fixedRows() const override { return sheet_.fixedRows(); }
    int columnWidth(int c) const override { return sheet_.columnWidth(c); }
    int rowHeight(int r) const override { return sheet_.rowHeight(r); }
    SheetFont font(int i) const override { return sheet_.font(i); }
    CellData cell(int row, int column) const override {
        if (row == 200 && column == 1) {
            auto* progress = window_->findChild<QProgressDialog*>(QStringLiteral("printProgress"));
            if (progress) {
                sawProgress = progress->labelText() == GridPainter::progressText() &&
                              progress->findChild<QPushButton*>()->text() == GridPainter::cancelText();
                progress->cancel();
            }
        }
        return sheet_.cell(row, column);
    }
    // The texts are measured before the pages are made, without a cancel.
    CellData textCell(int row, int column) const override { return sheet_.cell(row, column); }
    mutable bool sawProgress = false;

private:
    const Sheet& sheet_;
    QWidget* window_;
};

TEST_F(ReportGridTest, ALongPrintShowsProgressAndCanBeCancelled) {
    Sheet& s = grid.sheet();
    s.reset(2000, 3);
    for (int r = 1; r <= 2000; ++r) s.SetCellText(r, 1, QStringLiteral("第%1行").arg(r));
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("cut.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    const PrintSettings settings;
    applyPrintSettings(printer, settings);
    CancellingContent content(s, &grid);
    const PaintResult r = GridPainter::paint(&printer, content, settings, &grid);
    EXPECT_TRUE(content.sawProgress);
    EXPECT_TRUE(r.cancelled);
    EXPECT_GT(r.pageCount, GridPainter::kProgressFromPages);
    EXPECT_GE(r.pagesPainted, 1);
    EXPECT_LT(r.pagesPainted, r.pageCount);
    // A PDF file cut short is not left behind as if it were the whole list.
    EXPECT_FALSE(QFileInfo::exists(pdf));

    // The same print without a cancel: every page, and the file is there.
    QPrinter whole(QPrinter::HighResolution);
    whole.setOutputFormat(QPrinter::PdfFormat);
    whole.setOutputFileName(pdf);
    applyPrintSettings(whole, settings);
    const PaintResult all = GridPainter::paint(&whole, *grid.printContent(), settings, &grid);
    EXPECT_FALSE(all.cancelled);
    EXPECT_EQ(all.pagesPainted, all.pageCount);
    EXPECT_GT(QFileInfo(pdf).size(), 0);
}

}  // namespace
