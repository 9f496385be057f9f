// The reports on paper, read back as the text runs the painter draws: long
// values print whole, wrapping within their cells (never cut with "…" and
// never over a neighbour), rows grow for them, labels fill portrait pages
// without a label split across two, and the browse page's column print is
// sized to its fields.
#include "reports/customer_reports.h"
#include "reports/grid_painter.h"
#include "reports/page_plan.h"
#include "reports/person_reports.h"
#include "reports/print_fit.h"
#include "reports/record_sheet.h"
#include "reports/report_grid.h"
#include "store/tables.h"
#include "tests/regions/region_data.h"

#include <QDir>
#include <QFontMetricsF>
#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QTextItem>

#include <functional>
#include <map>
#include <memory>

#include <gtest/gtest.h>

using namespace reports;
namespace f = store::customer;
namespace p = store::person;

namespace {

constexpr double kDpi = 150;

// A page that keeps the text runs painted on it, each with its box in device
// pixels.
struct TextRun {
    QString text;
    QRectF box;
};

class TextRunDevice : public QPaintDevice {
public:
    explicit TextRunDevice(QSizeF paperMm) : size_(paperMm * kDpi / 25.4) {}
    ~TextRunDevice() override = default;
    QPaintEngine* paintEngine() const override { return &engine_; }
    const std::vector<TextRun>& runs() const { return engine_.runs; }

protected:
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
            case PdmWidth:
                return int(size_.width());
            case PdmHeight:
                return int(size_.height());
            case PdmWidthMM:
                return int(size_.width() * 25.4 / kDpi);
            case PdmHeightMM:
                return int(size_.height() * 25.4 / kDpi);
            case PdmDpiX:
            case PdmDpiY:
            case PdmPhysicalDpiX:
            case PdmPhysicalDpiY:
                return int(kDpi);
            case PdmDepth:
                return 32;
            case PdmNumColors:
                return 1 << 24;
            case PdmDevicePixelRatio:
                return 1;
            case PdmDevicePixelRatioScaled:
                return int(devicePixelRatioFScale());
            default:
                return 0;
        }
    }

private:
    struct Engine : QPaintEngine {
        Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState& state) override {
            if (state.state() & QPaintEngine::DirtyTransform) transform = state.transform();
        }
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
        void drawPath(const QPainterPath&) override {}
        void drawRects(const QRectF*, int) override {}
        void drawLines(const QLineF*, int) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawTextItem(const QPointF& at, const QTextItem& item) override {
            const QRectF box(at.x(), at.y() - item.ascent(), item.width(), item.ascent() + item.descent());
            runs.push_back({item.text(), transform.mapRect(box)});
        }
        Type type() const override { return QPaintEngine::User; }
        QTransform transform;
        std::vector<TextRun> runs;
    };
    QSizeF size_;
    mutable Engine engine_;
};

// A content printed page by page into text runs, with where each cell of a
// page is.
struct Printed {
    std::unique_ptr<GridContent> content;  // the content as printed (rows grown)
    PagePlan plan;
    std::vector<std::vector<TextRun>> pages;

    // The rows of page i top to bottom with their top edges (device pixels),
    // then the bottom of the last.
    std::vector<std::pair<int, double>> rowEdges(std::size_t i) const {
        const PlannedPage& page = plan.pages[i];
        std::vector<std::pair<int, double>> out;
        double y = plan.topMm;
        const auto add = [&](int first, int last) {
            for (int r = first; r <= last; ++r) {
                out.push_back({r, y * kDpi / 25.4});
                y += plan.mm(content->rowHeight(r));
            }
        };
        if (page.withFixedRows) add(1, content->fixedRows());
        add(page.firstRow, page.lastRow);
        out.push_back({0, y * kDpi / 25.4});
        return out;
    }
    double columnEdge(std::size_t i, int column) const {
        const PlannedPage& page = plan.pages[i];
        double x = page.leftMm;
        for (int c = page.firstColumn; c < column; ++c) x += plan.mm(content->columnWidth(c));
        return x * kDpi / 25.4;
    }
    // The cell range (merges included) holding (row, column).
    CellRange rangeOf(int row, int column) const {
        if (!content->coveredByMerge(row, column)) {
            if (const auto m = content->mergeAt(row, column)) return *m;
            return {row, column, row, column};
        }
        for (int r = row; r >= 1; --r)
            for (int c = column; c >= 1; --c)
                if (const auto m = content->mergeAt(r, c); m && m->contains(row, column)) return *m;
        return {row, column, row, column};
    }
};

Printed print(const GridContent& content, const PrintSettings& settings, int maxPages = 4) {
    Printed out;
    out.content = GridPainter::fitted(content, settings);
    out.plan = planPages(*out.content, settings);
    for (int i = 0; i < std::min(maxPages, out.plan.pageCount()); ++i) {
        TextRunDevice device(out.plan.paperMm);
        QPainter painter(&device);
        GridPainter::paintPage(painter, kDpi, *out.content, out.plan, out.plan.pages[std::size_t(i)],
                               settings);
        painter.end();
        out.pages.push_back(device.runs());
    }
    return out;
}

// Every run of the printed sheet inside the cell it starts in, and the texts
// of each cell joined in painting order.
struct CellTexts {
    std::map<std::pair<int, int>, QString> texts;
    QStringList outside;  // runs that leave their cell
    QStringList all;
};

CellTexts cellTexts(const Printed& printed) {
    CellTexts out;
    for (std::size_t i = 0; i < printed.pages.size(); ++i) {
        const auto rows = printed.rowEdges(i);
        const PlannedPage& page = printed.plan.pages[i];
        for (const TextRun& run : printed.pages[i]) {
            out.all << run.text;
            const QPointF centre = run.box.center();
            int row = 0;
            for (std::size_t k = 0; k + 1 < rows.size(); ++k)
                if (centre.y() >= rows[k].second && centre.y() < rows[k + 1].second) row = rows[k].first;
            int column = 0;
            for (int c = page.firstColumn; c <= page.lastColumn; ++c)
                if (centre.x() >= printed.columnEdge(i, c) && centre.x() < printed.columnEdge(i, c + 1))
                    column = c;
            if (row == 0 || column == 0) continue;  // the heading, the page numbers
            const CellRange range = printed.rangeOf(row, column);
            double top = -1, bottom = -1;
            for (std::size_t k = 0; k + 1 < rows.size(); ++k) {
                if (rows[k].first == range.top ||
                    (top < 0 && rows[k].first > range.top && rows[k].first <= range.bottom))
                    top = rows[k].second;
                if (rows[k].first >= range.top && rows[k].first <= range.bottom) bottom = rows[k + 1].second;
            }
            const QRectF cell(
                QPointF(printed.columnEdge(i, range.left), top),
                QPointF(printed.columnEdge(i, std::min(range.right, page.lastColumn) + 1), bottom));
            const double slack = 1.0;  // device pixels
            if (!cell.adjusted(-slack, -slack, slack, slack).contains(run.box))
                out.outside << QStringLiteral("%1 (%2,%3)").arg(run.text).arg(row).arg(column);
            out.texts[{range.top, range.left}] += run.text;
        }
    }
    return out;
}

QString repeated(const QString& piece, int times) {
    QString s;
    for (int i = 1; i <= times; ++i) s += piece.arg(i);
    return s;
}

const QString kLongAddress =
    QStringLiteral("河南省洛阳市西工区工业路218号院内东侧第三栋二单元七楼东户门牌号0379");
const QString kLongName = QStringLiteral("洛阳市西工区宏达精密机械制造与进出口贸易有限责任公司第二分公司");
const QString kLongAccount =
    QStringLiteral("中国建设银行洛阳分行西工支行营业部 6227 0000 9986 0869 4261 5218");
const QString kLongRemark = repeated(QStringLiteral("第%1次回访：客户要求年底前送样品并报价。"), 12);

struct PrintData : testsupport::RegionData {
    // Customers 1 and 3 short, customer 2 with long values.
    void addCustomers(store::Table table) {
        std::vector<store::Values> batch;
        for (int i = 1; i <= 3; ++i) {
            store::Values v(f::kFieldCount, QString());
            for (int field = 1; field <= 15; ++field)
                v[std::size_t(field - 1)] = QStringLiteral("值%1").arg(field);
            v[f::Name - 1] = QStringLiteral("客户%1").arg(i);
            if (i == 2) {
                v[f::Name - 1] = kLongName;
                v[f::Address - 1] = kLongAddress;
                v[f::Account - 1] = kLongAccount;
                v[f::Remarks - 1] = kLongRemark;
            }
            batch.push_back(v);
        }
        table.appendAll(batch);
    }
    void addPersons() {
        store::Table persons = program.table(store::kPersonFile);
        for (int i = 1; i <= 3; ++i) {
            store::Values v(10, QString());
            v[p::Name - 1] = QStringLiteral("人%1").arg(i);
            v[p::Birthday - 1] = QDateTime(QDate(1970, 5, i), QTime(0, 0));
            if (i == 2) {
                v[p::HomeAddress - 1] = kLongAddress;
                v[p::Employer - 1] = kLongName;
                v[p::Remarks - 1] = kLongRemark;
            }
            persons.append(v);
        }
    }
    Sheet templateSheet(const char* name) {
        Sheet s;
        EXPECT_TRUE(s.LoadTemplate(QStringLiteral(DORVANE_SOURCE_DIR "/data/") + QString::fromUtf8(name)));
        return s;
    }
};

void keep(const GridContent& content, const PrintSettings& settings, const QString& name) {
    const QString dir = qEnvironmentVariable("DORVANE_GRAB_DIR");
    if (dir.isEmpty()) return;
    const std::unique_ptr<GridContent> printed = GridPainter::fitted(content, settings);
    const PagePlan plan = planPages(*printed, settings);
    const double dpi = 110;
    QImage image((plan.paperMm * dpi / 25.4).toSize(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    GridPainter::paintPage(painter, dpi, *printed, plan, plan.pages[0], settings);
    painter.end();
    image.save(QDir(dir).filePath(name));
}

TEST(ReportPrint, LongValuesPrintWholeWithinTheirCells) {
    struct Case {
        const char* what;
        // Builds the sheet (or content) of the report in `data`.
        std::function<std::unique_ptr<GridContent>(PrintData&, Sheet&)> build;
        PrintSettings settings;
        QStringList whole;  // values that must print whole in one cell
    };
    const ReportCompany company;
    const Case cases[] = {
        {"customer list",
         [&](PrintData& d, Sheet& s) -> std::unique_ptr<GridContent> {
             d.addCustomers(d.customers());
             s = d.templateSheet(kCustomerListTemplate);
             s.PrepareSheet();
             fillCustomerList(s, d.customers(), ListVariant::Main, company);
             return nullptr;
         },
         PrintSettings::listSheet(),
         {kLongName, kLongAddress, kLongAccount, kLongRemark}},
        {"query list",
         [&](PrintData& d, Sheet& s) -> std::unique_ptr<GridContent> {
             d.addCustomers(d.program.table(store::kQueryResultFile));
             s = d.templateSheet(kCustomerListTemplate);
             fillCustomerList(s, d.program.table(store::kQueryResultFile), ListVariant::Query, company);
             return nullptr;
         },
         PrintSettings::listSheet(),
         {kLongName, kLongAddress, kLongAccount}},
        {"customer labels",
         [&](PrintData& d, Sheet& s) -> std::unique_ptr<GridContent> {
             d.addCustomers(d.customers());
             s = d.templateSheet(kCustomerLabelTemplate);
             s.PrepareSheet();
             fillCustomerLabels(s, d.customers(), ListVariant::Main, company);
             return nullptr;
         },
         PrintSettings::labelSheet(),
         {kLongName, kLongAddress, kLongAccount, kLongRemark}},
        {"person list",
         [&](PrintData& d, Sheet& s) -> std::unique_ptr<GridContent> {
             d.addPersons();
             s = d.templateSheet(kPersonListTemplate);
             s.PrepareSheet();
             fillPersonList(s, d.program.table(store::kPersonFile), app::CompanyInfo{});
             return nullptr;
         },
         PrintSettings::listSheet(),
         {kLongAddress, kLongName, kLongRemark}},
        {"single person sheet",
         [&](PrintData& d, Sheet& s) -> std::unique_ptr<GridContent> {
             s = d.templateSheet(kPersonSheetTemplate);
             PersonValues v;
             v.name = QStringLiteral("张三");
             v.homeAddress = kLongAddress;
             v.employer = kLongName;
             v.remarks = kLongRemark;
             v.hobbies = kLongAccount;
             fillPersonSheet(s, v);
             return nullptr;
         },
         PrintSettings::singleRecordSheet(),
         {kLongAddress, kLongName, kLongRemark, kLongAccount}},
        {"single customer sheet",
         [&](PrintData& d, Sheet& s) -> std::unique_ptr<GridContent> {
             s = d.templateSheet(kCustomerSheetTemplate);
             CustomerValues v;
             v.name = kLongName;
             v.address = kLongAddress;
             v.account = kLongAccount;
             v.remarks = kLongRemark + kLongRemark;
             fillCustomerSheet(s, v, company);
             return nullptr;
         },
         PrintSettings::singleRecordSheet(),
         {kLongName, kLongAddress, kLongAccount, kLongRemark + kLongRemark}},
        {"browse grid",
         [&](PrintData& d, Sheet&) -> std::unique_ptr<GridContent> {
             d.addCustomers(d.customers());
             return std::make_unique<RecordSheet>(d.customers());
         },
         PrintSettings::listSheet(),
         {kLongName, kLongAddress, kLongAccount, kLongRemark}},
        {"browse column print",
         [&](PrintData& d, Sheet&) -> std::unique_ptr<GridContent> {
             d.addCustomers(d.customers());
             const QString copy = d.program.dataFile(QStringLiteral("dyk.edb"));
             d.customers().copyOut(copy, {},
                                   {d.customers().fieldName(f::Name), d.customers().fieldName(f::Address),
                                    d.customers().fieldName(f::Remarks)});
             const store::Table table = d.program.table(store::kPrintColumnFile);
             return std::make_unique<RecordSheet>(table, contentColumnWidths(table, 1100, 2));
         },
         PrintSettings::listSheet(),
         {kLongName, kLongAddress, kLongRemark}},
    };
    for (const Case& c : cases) {
        PrintData d;
        Sheet sheet;
        const std::unique_ptr<GridContent> own = c.build(d, sheet);
        const GridContent& content = own ? *own : sheet;
        const Printed printed = print(content, c.settings);
        ASSERT_FALSE(printed.pages.empty()) << c.what;
        const CellTexts texts = cellTexts(printed);
        EXPECT_FALSE(texts.all.join(QString()).contains(QChar(0x2026))) << c.what << ": a value is cut";
        EXPECT_TRUE(texts.outside.isEmpty())
            << c.what << ": " << texts.outside.join(QStringLiteral(" | ")).toStdString();
        for (const QString& value : c.whole) {
            bool found = false;
            for (const auto& [at, text] : texts.texts) found = found || text == value;
            EXPECT_TRUE(found) << c.what << ": not printed whole: " << value.toStdString();
        }
        // Rows grew for the long values (the single sheets' designed rows
        // included), and nothing else was made smaller.
        int grown = 0;
        for (int r = 1; r <= content.rowCount(); ++r) {
            EXPECT_GE(printed.content->rowHeight(r), content.rowHeight(r)) << c.what << " row " << r;
            grown += printed.content->rowHeight(r) > content.rowHeight(r);
        }
        EXPECT_GT(grown, 0) << c.what;
        keep(content, c.settings,
             QStringLiteral("long_values_%1.png").arg(QString::fromUtf8(c.what).replace(' ', '_')));
    }
}

TEST(ReportPrint, TwoThousandLabelsFillPortraitPagesAndNoLabelIsSplit) {
    PrintData d;
    std::vector<store::Values> batch;
    for (int i = 1; i <= 2000; ++i) {
        store::Values v(f::kFieldCount, QString());
        v[f::Name - 1] = QStringLiteral("客户%1").arg(i);
        v[f::Address - 1] = i % 7 == 0 ? kLongAddress : QStringLiteral("中山路%1号").arg(i);
        v[f::Remarks - 1] = i % 11 == 0 ? kLongRemark : QString();
        batch.push_back(v);
    }
    d.customers().appendAll(batch);
    Sheet s = d.templateSheet(kCustomerLabelTemplate);
    s.PrepareSheet();
    fillCustomerLabels(s, d.customers(), ListVariant::Main, ReportCompany{});
    const PrintSettings settings = PrintSettings::labelSheet();
    const std::unique_ptr<GridContent> printed = GridPainter::fitted(s, settings);
    const PagePlan plan = planPages(*printed, settings);
    // 501 landscape pages before, with a third of each page empty.
    EXPECT_LT(plan.pageCount(), 420);
    EXPECT_DOUBLE_EQ(plan.scale, 1.0);
    const double room = plan.paperMm.width() - settings.leftMm() - settings.rightMm();
    double width = 0;
    for (int c = 1; c <= printed->columnCount(); ++c) width += plan.mm(printed->columnWidth(c));
    EXPECT_GT(width, 0.97 * room);
    EXPECT_LE(width, room + 1e-6);
    // Each label on one page, and every label printed.
    std::vector<int> pageOfRow(std::size_t(printed->rowCount() + 1), -1);
    for (std::size_t i = 0; i < plan.pages.size(); ++i)
        for (int r = plan.pages[i].firstRow; r <= plan.pages[i].lastRow; ++r)
            pageOfRow[std::size_t(r)] = int(i);
    for (int k = 1; k <= 2000; ++k) {
        const int first = labelFirstRow(k);
        ASSERT_GE(pageOfRow[std::size_t(first)], 0) << k;
        for (int r = first; r <= first + 6; ++r)
            ASSERT_EQ(pageOfRow[std::size_t(r)], pageOfRow[std::size_t(first)])
                << "label " << k << " row " << r;
    }
    keep(s, settings, QStringLiteral("labels_first_page.png"));
}

}  // namespace
