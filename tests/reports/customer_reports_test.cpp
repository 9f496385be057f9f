// The customer reports cell by cell: the list sheet and the label sheet in
// their main and query variants, the single customer sheet, the company
// values read now against the program's copy, and the print settings of the
// three report families.
#include "reports/customer_reports.h"

#include "platform/core/ini_file.h"
#include "program/company_info.h"
#include "reports/print_settings.h"
#include "reports/record_rows.h"
#include "store/tables.h"
#include "tests/regions/region_data.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

using namespace reports;
namespace f = store::customer;

namespace {

Sheet templateSheet(const char* name) {
    Sheet s;
    EXPECT_TRUE(s.LoadTemplate(QStringLiteral(DORVANE_SOURCE_DIR "/data/") + QString::fromUtf8(name)))
        << name;
    return s;
}

QString text(const Sheet& s, int row, int column) { return s.cell(row, column).text; }

struct Reports : testsupport::RegionData {
    Reports() {
        writeCompany({QStringLiteral("东方贸易公司"), QStringLiteral("杭州市文三路1号"),
                      QStringLiteral("0571-1111"), QStringLiteral("0571-2222"), QStringLiteral("王五"),
                      QStringLiteral("13900000000")});
        // The program's copy, taken at another time: different on purpose.
        program.companyHeader = {QStringLiteral("旧公司"), QStringLiteral("旧地址"), QStringLiteral("旧电话"),
                                 QStringLiteral("旧联系人")};
    }
    void writeCompany(const app::CompanyInfo& info) {
        ASSERT_TRUE(app::writeCompanyInfo(program.settingsFile(), info));
    }
    // n customers; field c of customer i holds "i-c", the name "客户i".
    void add(int n, store::Table table) {
        std::vector<store::Values> batch;
        for (int i = 1; i <= n; ++i) {
            store::Values v(f::kFieldCount, QString());
            for (int field = 1; field <= 15; ++field)
                v[std::size_t(field - 1)] = QStringLiteral("%1-%2").arg(i).arg(field);
            v[f::Name - 1] = QStringLiteral("客户%1").arg(i);
            v[f::Photo - 1] = QByteArray("not read");
            batch.push_back(v);
        }
        table.appendAll(batch);
    }
    ReportCompany company() { return reportCompany(program); }
    Sheet list(ListVariant variant, store::Table table) {
        Sheet s = templateSheet(kCustomerListTemplate);
        if (variant == ListVariant::Main) s.PrepareSheet();
        fillCustomerList(s, table, variant, company());
        return s;
    }
    Sheet labels(ListVariant variant, store::Table table) {
        Sheet s = templateSheet(kCustomerLabelTemplate);
        s.PrepareSheet();
        fillCustomerLabels(s, table, variant, company());
        return s;
    }
    store::Table queryResults() { return program.table(store::kQueryResultFile); }
};

// --- Customer list sheet ---------------------------------------------------------------

TEST(CustomerListSheet, NoRecordsGivesTheHeaderRowsAndOneEmptyRow) {
    Reports r;
    const Sheet s = r.list(ListVariant::Main, r.customers());
    ASSERT_EQ(s.rowCount(), 4);
    EXPECT_EQ(s.fixedRows(), 3);
    EXPECT_EQ(text(s, 1, 1), QStringLiteral("东方贸易公司客户资料"));
    for (int c = 1; c <= 14; ++c) {
        EXPECT_EQ(text(s, 4, c), QString()) << c;
        EXPECT_EQ(s.cell(4, c).lines, 0u) << c;
    }
}

TEST(CustomerListSheet, MainVariantHeaderCells) {
    Reports r;
    const Sheet s = r.list(ListVariant::Main, r.customers());
    // Title, contact and contact phone read now; address and phone from the
    // program's copy.
    EXPECT_EQ(text(s, 1, 1), QStringLiteral("东方贸易公司客户资料"));
    EXPECT_EQ(text(s, 2, 1), QStringLiteral("公司地址：旧地址"));
    EXPECT_EQ(text(s, 2, 5), QStringLiteral("公司电话：旧电话"));
    EXPECT_EQ(text(s, 2, 9), QStringLiteral("联系人:王五"));
    EXPECT_EQ(text(s, 2, 12), QStringLiteral("联系电话：13900000000"));
    const QStringList names = {"客户名称",  "客户地址",  "联系人",   "联系电话", "联系人手机",
                               "公司电话1", "公司电话2", "公司传真", "网页",     "电子邮件",
                               "公司账号",  "所属地区",  "邮政编码", "备注"};
    for (int c = 1; c <= 14; ++c) EXPECT_EQ(text(s, 3, c), names[c - 1]) << c;
}

TEST(CustomerListSheet, QueryVariantHeaderCells) {
    Reports r;
    const Sheet s = r.list(ListVariant::Query, r.queryResults());
    // The title takes the program's copy once the settings file names a
    // company; the contact is the program's copy too.
    EXPECT_EQ(text(s, 1, 1), QStringLiteral("旧公司客户资料"));
    EXPECT_EQ(text(s, 2, 1), QStringLiteral("公司地址：旧地址"));
    EXPECT_EQ(text(s, 2, 5), QStringLiteral("公司电话：旧电话"));
    EXPECT_EQ(text(s, 2, 9), QStringLiteral("联系人:旧联系人"));
    EXPECT_EQ(text(s, 2, 12), QStringLiteral("联系电话：13900000000"));
    EXPECT_EQ(text(s, 3, 13), QStringLiteral("邮政编码"));
    EXPECT_EQ(text(s, 3, 14), QStringLiteral("拼音简码"));
}

TEST(CustomerListSheet, OneLinedRowPerRecordInRecordOrderAndAnEmptyRowAfter) {
    struct Case {
        ListVariant variant;
        int column14Field;
    };
    for (const Case& c : {Case{ListVariant::Main, f::Remarks}, Case{ListVariant::Query, f::ShortCode}}) {
        Reports r;
        store::Table table = c.variant == ListVariant::Main ? r.customers() : r.queryResults();
        r.add(3, table);
        const Sheet s = r.list(c.variant, table);
        ASSERT_EQ(s.rowCount(), 3 + 3 + 1);
        for (int i = 1; i <= 3; ++i) {
            const int row = i + 3;
            EXPECT_EQ(text(s, row, 1), QStringLiteral("客户%1").arg(i));
            for (int col = 2; col <= 13; ++col)
                EXPECT_EQ(text(s, row, col), QStringLiteral("%1-%2").arg(i).arg(col));
            EXPECT_EQ(text(s, row, 14), QStringLiteral("%1-%2").arg(i).arg(c.column14Field));
            for (int col = 1; col <= 14; ++col)
                EXPECT_EQ(s.cell(row, col).lines, cellLine::All) << row << "," << col;
        }
        for (int col = 1; col <= 14; ++col) {
            EXPECT_EQ(text(s, 7, col), QString());
            EXPECT_EQ(s.cell(7, col).lines, 0u);
        }
    }
}

TEST(CustomerListSheet, LeavesTheTableCursorWhereItWas) {
    Reports r;
    store::Table customers = r.customers();
    r.add(150, customers);
    customers.goTo(42);
    const Sheet s = r.list(ListVariant::Main, customers);
    EXPECT_EQ(customers.position(), 42);
    EXPECT_EQ(s.rowCount(), 3 + 150 + 1);
    EXPECT_EQ(text(s, 153, 1), QStringLiteral("客户150"));
}

// --- Company values: read now, or the program's copy --------------------------------------

TEST(ReportCompanyValues, CellsReadNowFollowTheSettingsFileAndTheProgramCopyDoesNot) {
    Reports r;
    const Sheet before = r.list(ListVariant::Main, r.customers());
    r.writeCompany({QStringLiteral("新公司"), QStringLiteral("新地址"), QStringLiteral("新电话1"),
                    QStringLiteral("新电话2"), QStringLiteral("新联系人"), QStringLiteral("新联系电话")});
    const Sheet after = r.list(ListVariant::Main, r.customers());
    EXPECT_EQ(text(before, 1, 1), QStringLiteral("东方贸易公司客户资料"));
    EXPECT_EQ(text(after, 1, 1), QStringLiteral("新公司客户资料"));
    EXPECT_EQ(text(after, 2, 9), QStringLiteral("联系人:新联系人"));
    EXPECT_EQ(text(after, 2, 12), QStringLiteral("联系电话：新联系电话"));
    for (int c : {1, 5}) EXPECT_EQ(text(after, 2, c), text(before, 2, c)) << c;

    const Sheet labels = r.labels(ListVariant::Main, r.customers());
    EXPECT_EQ(text(labels, 1, 1), QStringLiteral("新公司客户资料"));
    EXPECT_EQ(text(labels, 2, 1), QStringLiteral("公司名称:新公司"));
    EXPECT_EQ(text(labels, 2, 5), QStringLiteral("公司地址:新地址"));

    Sheet single = templateSheet(kCustomerSheetTemplate);
    fillCustomerSheet(single, CustomerValues{}, r.company());
    EXPECT_EQ(text(single, 1, 1), QStringLiteral("新公司客户资料"));
}

TEST(ReportCompanyValues, PlaceholderTitlesForAnEmptyCompanyName) {
    Reports r;
    r.writeCompany({});
    EXPECT_EQ(text(r.list(ListVariant::Main, r.customers()), 1, 1), QStringLiteral("？？？？...客户资料"));
    // The query list writes its placeholder in plain question marks.
    EXPECT_EQ(text(r.list(ListVariant::Query, r.queryResults()), 1, 1), QStringLiteral("????...客户资料"));
    EXPECT_EQ(text(r.labels(ListVariant::Main, r.customers()), 1, 1), QStringLiteral("？？？？...客户资料"));
    EXPECT_EQ(text(r.labels(ListVariant::Query, r.queryResults()), 1, 1),
              QStringLiteral("？？？？...客户资料"));
    EXPECT_EQ(text(r.labels(ListVariant::Main, r.customers()), 2, 1), QStringLiteral("公司名称:"));
    // The single customer sheet makes no check.
    Sheet single = templateSheet(kCustomerSheetTemplate);
    fillCustomerSheet(single, CustomerValues{}, r.company());
    EXPECT_EQ(text(single, 1, 1), QStringLiteral("客户资料"));
}

// --- Customer label sheet ---------------------------------------------------------------

TEST(CustomerLabelSheet, BlocksOfSevenRowsWithAGapAndGreyBands) {
    Reports r;
    r.add(2, r.customers());
    const Sheet s = r.labels(ListVariant::Main, r.customers());
    EXPECT_EQ(s.fixedRows(), 2);
    EXPECT_EQ(labelFirstRow(1), 3);
    EXPECT_EQ(labelFirstRow(2), 11);
    // The two header rows, and eight rows for each label: its block and the
    // empty row after it.
    EXPECT_EQ(s.rowCount(), 2 + 8 * 2);
    EXPECT_EQ(text(s, 3, 1), QStringLiteral("【1】"));
    EXPECT_EQ(text(s, 11, 1), QStringLiteral("【2】"));
    for (int row = 11; row <= 17; ++row)
        for (int c = 1; c <= 8; ++c)
            EXPECT_EQ(s.cell(row, c).background, (row - 11) % 2 == 0 ? kLabelBand : kNoBackground)
                << row << "," << c;
    EXPECT_EQ(kLabelBand, 0xC0C0C0);
    // The gap rows between labels and after the last stay empty.
    for (int row : {10, 18})
        for (int c = 1; c <= 8; ++c) {
            EXPECT_EQ(text(s, row, c), QString());
            EXPECT_EQ(s.cell(row, c).background, kNoBackground);
        }
    struct Row {
        int offset;
        const char* left;
        int leftField;
        const char* right;
        int rightField;
    };
    const Row rows[] = {
        {0, "公司名称:", f::Name, "公司地址:", f::Address},
        {1, "联系人：", f::Contact, "联系人电话：", f::ContactPhone},
        {2, "联系人手机：", f::ContactMobile, "公司电话1：", f::Phone1},
        {3, "公司电话2：", f::Phone2, "公司传真：", f::Fax},
        {4, "网页：", f::Web, "电子信箱：", f::Email},
        {5, "公司账号：", f::Account, "区域：", f::Region},
        {6, "邮政编码：", f::PostCode, "备注：", f::Remarks},
    };
    const auto value = [](int k, int field) {
        return field == f::Name ? QStringLiteral("客户%1").arg(k) : QStringLiteral("%1-%2").arg(k).arg(field);
    };
    for (int k = 1; k <= 2; ++k) {
        for (const Row& row : rows) {
            const int at = labelFirstRow(k) + row.offset;
            EXPECT_EQ(text(s, at, 2), QString::fromUtf8(row.left)) << at;
            EXPECT_EQ(text(s, at, 3), value(k, row.leftField)) << at;
            EXPECT_EQ(text(s, at, 5), QString::fromUtf8(row.right)) << at;
            EXPECT_EQ(text(s, at, 6), value(k, row.rightField)) << at;
            if (row.offset > 0) {
                EXPECT_EQ(text(s, at, 1), QString());
            }
        }
    }
}

TEST(CustomerLabelSheet, QueryVariantReplacesTheLastTwoRows) {
    Reports r;
    r.add(1, r.queryResults());
    const Sheet s = r.labels(ListVariant::Query, r.queryResults());
    EXPECT_EQ(text(s, 8, 2), QStringLiteral("区域："));
    EXPECT_EQ(text(s, 8, 3), QStringLiteral("1-12"));
    EXPECT_EQ(text(s, 8, 5), QStringLiteral("邮政编码："));
    EXPECT_EQ(text(s, 8, 6), QStringLiteral("1-13"));
    EXPECT_EQ(text(s, 9, 2), QStringLiteral("拼音简码："));
    EXPECT_EQ(text(s, 9, 3), QStringLiteral("1-14"));
    EXPECT_EQ(text(s, 9, 5), QStringLiteral("备注："));
    EXPECT_EQ(text(s, 9, 6), QStringLiteral("1-15"));
    // The rows above are those of the main variant.
    EXPECT_EQ(text(s, 7, 2), QStringLiteral("网页："));
    EXPECT_EQ(text(s, 7, 6), QStringLiteral("1-10"));
}

TEST(CustomerLabelSheet, NoRecordsGivesTheHeaderOnly) {
    Reports r;
    const Sheet s = r.labels(ListVariant::Main, r.customers());
    EXPECT_EQ(s.rowCount(), 2);
    EXPECT_EQ(text(s, 1, 1), QStringLiteral("东方贸易公司客户资料"));
}

TEST(CustomerLabelSheet, KIsWrittenInDecimal) {
    Reports r;
    r.add(12, r.customers());
    const Sheet s = r.labels(ListVariant::Main, r.customers());
    EXPECT_EQ(text(s, labelFirstRow(12), 1), QStringLiteral("【12】"));
    EXPECT_EQ(text(s, labelFirstRow(12), 3), QStringLiteral("客户12"));
}

// --- The records' rows are read as they are asked for ---------------------------------------

TEST(CustomerReportRows, TheSheetHoldsItsHeaderAndReadsRecordsAPageAtATime) {
    struct Case {
        const char* what;
        bool labels;
        int headerRows;
        int rowsPerRecord;
        int trailingRows;
        int valueColumn;  // where the record's name shows
        int nameRowInBlock;
    };
    const Case cases[] = {
        {"list", false, 3, 1, 1, 1, 0},
        {"labels", true, 2, kLabelBlockRows, 0, 3, 0},
    };
    for (const Case& c : cases) {
        Reports r;
        r.add(1000, r.customers());
        const Sheet s =
            c.labels ? r.labels(ListVariant::Main, r.customers()) : r.list(ListVariant::Main, r.customers());
        // Nothing of the records is written into the sheet.
        EXPECT_EQ(s.ownRowCount(), c.headerRows) << c.what;
        EXPECT_EQ(s.rowCount(), c.headerRows + 1000 * c.rowsPerRecord + c.trailingRows) << c.what;
        const auto* rows = dynamic_cast<const RecordRows*>(s.followingRows());
        ASSERT_NE(rows, nullptr) << c.what;
        EXPECT_EQ(rows->pages().pageReads(), 0) << c.what;
        // Record 700 is read with its page only.
        const int row = c.headerRows + 699 * c.rowsPerRecord + 1 + c.nameRowInBlock;
        EXPECT_EQ(text(s, row, c.valueColumn), QStringLiteral("客户700")) << c.what;
        EXPECT_EQ(rows->pages().pageReads(), 1) << c.what;
        // The sheet's cell operations do not reach the records' rows.
        Sheet copy = s;
        EXPECT_FALSE(copy.SetCellText(row, c.valueColumn, QStringLiteral("x"))) << c.what;
        EXPECT_FALSE(copy.SetRangeBorders(row, 1, 2, rangeLine::All)) << c.what;
        EXPECT_EQ(text(copy, row, c.valueColumn), QStringLiteral("客户700")) << c.what;
        // Starting the report afresh lets the rows go.
        copy.PrepareSheet();
        EXPECT_EQ(copy.followingRows(), nullptr) << c.what;
    }
}

TEST(CustomerReportRows, ValuesWrapOnPaperAndCaptionsDoNot) {
    Reports r;
    r.add(2, r.customers());
    const Sheet list = r.list(ListVariant::Main, r.customers());
    for (int c = 1; c <= 14; ++c) {
        EXPECT_FALSE(list.cell(3, c).format.wrap) << "header " << c;
        EXPECT_TRUE(list.cell(4, c).format.wrap) << "value " << c;
        EXPECT_TRUE(list.cell(5, c).format.wrap) << "value " << c;
    }
    const Sheet labels = r.labels(ListVariant::Main, r.customers());
    for (int k = 1; k <= 2; ++k)
        for (int i = 0; i < 7; ++i) {
            const int row = labelFirstRow(k) + i;
            EXPECT_TRUE(labels.cell(row, 3).format.wrap) << row;
            EXPECT_TRUE(labels.cell(row, 6).format.wrap) << row;
            EXPECT_FALSE(labels.cell(row, 2).format.wrap) << row;
            EXPECT_FALSE(labels.cell(row, 5).format.wrap) << row;
            // Every label in the look of the template's first block.
            for (int c = 1; c <= 8; ++c)
                EXPECT_EQ(labels.cell(row, c).format.alignment, labels.cell(3 + i, c).format.alignment)
                    << row << "," << c;
        }
    // The number of every label in the template's bold font, not only the first.
    EXPECT_EQ(labels.cell(labelFirstRow(2), 1).format.font, 2);
    EXPECT_EQ(labels.cell(labelFirstRow(1), 1).format.font, 2);
}

TEST(CustomerReportRows, ALabelIsOneBlockAndItsGapRowOnlyPartsLabels) {
    Reports r;
    r.add(3, r.customers());
    const Sheet s = r.labels(ListVariant::Main, r.customers());
    for (int k = 1; k <= 3; ++k) {
        const int first = labelFirstRow(k);
        EXPECT_EQ(s.blockLast(first), first + 6) << k;
        for (int i = 0; i < 7; ++i) EXPECT_FALSE(s.separatorRow(first + i)) << k << " " << i;
        EXPECT_TRUE(s.separatorRow(first + 7)) << k;
        EXPECT_EQ(s.blockLast(first + 7), first + 7) << k;
    }
    EXPECT_FALSE(s.separatorRow(1));
    EXPECT_EQ(s.blockLast(1), 1);
    // List rows stand alone.
    const Sheet list = r.list(ListVariant::Main, r.customers());
    for (int row = 1; row <= list.rowCount(); ++row) {
        EXPECT_EQ(list.blockLast(row), row);
        EXPECT_FALSE(list.separatorRow(row));
    }
}

TEST(CustomerLabelSheet, TheTemplateIsAsWideAsAPortraitA4PageBetweenTheMargins) {
    const Sheet s = templateSheet(kCustomerLabelTemplate);
    const PrintSettings settings = PrintSettings::labelSheet();
    EXPECT_FALSE(settings.landscape());
    double width = 0;
    for (int c = 1; c <= s.columnCount(); ++c) width += s.columnWidth(c) * 25.4 / 96.0;
    const double room = 210.0 - settings.leftMm() - settings.rightMm();
    EXPECT_LE(width, room);
    EXPECT_GT(width, room - 2.0);
}

// --- Single customer sheet -----------------------------------------------------------------

QByteArray pngBytes() {
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

CustomerValues sampleCustomer() {
    store::Values v(f::kFieldCount, QString());
    for (int field = 1; field <= 15; ++field) v[std::size_t(field - 1)] = QStringLiteral("v%1").arg(field);
    v[f::Photo - 1] = pngBytes();
    return CustomerValues::fromRecord(v);
}

TEST(SingleCustomerSheet, CellsOfTheFormValues) {
    Reports r;
    Sheet s = templateSheet(kCustomerSheetTemplate);
    fillCustomerSheet(s, sampleCustomer(), r.company());
    struct Cell {
        int row, column;
        const char* text;
    };
    const Cell cells[] = {
        {1, 1, "东方贸易公司客户资料"},
        {2, 1, "客户名称"},
        {2, 2, "v1"},
        {3, 1, "客户地址"},
        {3, 2, "v2"},
        {4, 1, "联系人"},
        {4, 2, "v3"},
        {4, 4, "联系电话"},
        {4, 5, "v4"},
        {5, 1, "联系人手机"},
        {5, 2, "v5"},
        {5, 4, "公司电话1"},
        {5, 5, "v6"},
        {6, 1, "公司电话2"},
        {6, 2, "v7"},
        {6, 4, "公司传真"},
        {6, 5, "v8"},
        {7, 1, "网页"},
        {7, 2, "v9"},
        {7, 5, "电子邮件"},
        {7, 6, "v10"},
        {8, 1, "公司帐号"},
        {8, 2, "v11"},
        {9, 1, "所属地区"},
        {9, 2, "v12"},
        {9, 4, "邮政编码"},
        {9, 5, "v13"},
        {10, 1, "备注"},
        {10, 2, "v15"},
    };
    for (const Cell& c : cells)
        EXPECT_EQ(text(s, c.row, c.column), QString::fromUtf8(c.text)) << c.row << "," << c.column;
    // The short code is not printed anywhere.
    for (int row = 1; row <= s.rowCount(); ++row)
        for (int c = 1; c <= s.columnCount(); ++c) EXPECT_NE(text(s, row, c), QStringLiteral("v14"));
    EXPECT_EQ(s.cell(2, 7).picture, pngBytes());
    // The value cells are styled: wrapped, left aligned, a line under each.
    for (const auto& [row, column] : {std::pair{2, 2}, {9, 2}, {4, 5}, {6, 5}, {6, 7}, {5, 8}}) {
        EXPECT_TRUE(s.cell(row, column).format.wrap) << row << "," << column;
        EXPECT_TRUE(s.cell(row, column).lines & cellLine::Bottom) << row << "," << column;
    }
    // Cells outside the four ranges keep the template's look.
    const Sheet plain = templateSheet(kCustomerSheetTemplate);
    for (const auto& [row, column] : {std::pair{3, 5}, {10, 3}, {2, 3}}) {
        EXPECT_EQ(s.cell(row, column).format, plain.cell(row, column).format) << row << "," << column;
        EXPECT_EQ(s.cell(row, column).lines, plain.cell(row, column).lines) << row << "," << column;
    }
}

TEST(SingleCustomerSheet, NoPhotoLeavesThePictureCellBlank) {
    Reports r;
    Sheet s = templateSheet(kCustomerSheetTemplate);
    CustomerValues v = sampleCustomer();
    v.photo.clear();
    fillCustomerSheet(s, v, r.company());
    EXPECT_TRUE(s.cell(2, 7).picture.isEmpty());
}

TEST(SingleCustomerSheet, WithoutTheAccountRowTheRowStaysEmpty) {
    Reports r;
    Sheet s = templateSheet(kCustomerSheetTemplate);
    CustomerValues v = sampleCustomer();
    v.withAccount = false;
    fillCustomerSheet(s, v, r.company());
    EXPECT_EQ(text(s, 8, 1), QString());
    EXPECT_EQ(text(s, 8, 2), QString());
    EXPECT_EQ(text(s, 9, 1), QStringLiteral("所属地区"));
}

TEST(SingleCustomerSheet, ValuesFromARecordInFieldOrder) {
    const CustomerValues v = sampleCustomer();
    const QString got[] = {v.name,    v.address, v.contact,  v.contactPhone, v.mobile,
                           v.phone1,  v.phone2,  v.fax,      v.web,          v.email,
                           v.account, v.region,  v.postCode, v.shortCode,    v.remarks};
    for (int field = 1; field <= 15; ++field) EXPECT_EQ(got[field - 1], QStringLiteral("v%1").arg(field));
    EXPECT_EQ(v.photo, pngBytes());
    EXPECT_TRUE(v.withAccount);
}

// --- The print settings of the three families -------------------------------------------------

TEST(ReportFamilies, PrintSettingsPositions) {
    struct Case {
        const char* family;
        PrintSettings settings;
        std::array<int, 9> values;  // positions 1 2 3 4 5 6 7 12 19
    };
    const int positions[] = {1, 2, 3, 4, 5, 6, 7, 12, 19};
    const Case cases[] = {
        {"list", PrintSettings::listSheet(), {2, 1, 25, 100, 25, 100, 5, 1, -2}},
        {"label", PrintSettings::labelSheet(), {1, 0, 100, 100, 100, 100, 5, 1, 0}},
        {"single", PrintSettings::singleRecordSheet(), {0, 0, 45, 50, 50, 50, 5, 0, -2}},
    };
    const PrintSettings defaults;
    for (const Case& c : cases) {
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(c.settings.value(positions[i]), c.values[std::size_t(i)])
                << c.family << " " << positions[i];
        // Unlisted positions keep their defaults.
        for (int p = 1; p <= PrintSettings::kPositions; ++p)
            if (std::find(std::begin(positions), std::end(positions), p) == std::end(positions)) {
                EXPECT_EQ(c.settings.value(p), defaults.value(p)) << c.family << " " << p;
            }
        EXPECT_EQ(c.settings.heading(), QString()) << c.family;
    }
}

}  // namespace
