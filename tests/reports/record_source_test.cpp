// A record file as the grid reads it: a page at a time, the cursor left where
// it was; as a printed list; the print-column copy; the company information.
#include "platform/core/ini_file.h"
#include "program/company_info.h"
#include "reports/data_files.h"
#include "reports/print_columns.h"
#include "reports/record_pages.h"
#include "reports/record_sheet.h"
#include "reports/record_source_model.h"
#include "store/tables.h"
#include "tests/regions/region_data.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace reports;
namespace f = store::customer;

namespace {

struct Customers : testsupport::RegionData {
    // n customers named 客户1 ... with their number in every text field.
    void add(int n) {
        std::vector<store::Values> batch;
        for (int i = 1; i <= n; ++i) {
            store::Values v(f::kFieldCount, QString());
            for (int field = 1; field <= 15; ++field)
                v[std::size_t(field - 1)] = QStringLiteral("%1-%2").arg(i).arg(field);
            v[f::Name - 1] = QStringLiteral("客户%1").arg(i);
            v[f::Photo - 1] = i % 7 == 0 ? QByteArray("photo") + QByteArray::number(i) : QByteArray();
            batch.push_back(v);
        }
        customers().appendAll(batch);
    }
};

TEST(RecordPages, ReadsOnlyThePagesAskedForAndLeavesTheCursor) {
    Customers data;
    data.add(1000);
    store::Table t = data.customers();
    t.goTo(17);
    RecordPages pages(t);
    EXPECT_EQ(pages.count(), 1000);
    EXPECT_EQ(pages.fieldCount(), 16);
    EXPECT_EQ(pages.fieldName(1), QStringLiteral("客户名称"));
    EXPECT_EQ(pages.pageReads(), 0);

    EXPECT_EQ(pages.text(1, 1), QStringLiteral("客户1"));
    EXPECT_EQ(pages.text(64, 2), QStringLiteral("64-2"));
    EXPECT_EQ(pages.pageReads(), 1);
    EXPECT_EQ(pages.text(999, 15), QStringLiteral("999-15"));
    EXPECT_EQ(pages.pageReads(), 2);
    EXPECT_EQ(t.position(), 17);

    // Byte arrays come on their own read, and only when asked for.
    EXPECT_TRUE(pages.text(7, f::Photo).isEmpty());
    EXPECT_EQ(pages.pageReads(), 2);
    EXPECT_EQ(pages.bytes(7, f::Photo), QByteArray("photo7"));
    EXPECT_EQ(pages.bytes(8, f::Photo), QByteArray());
    EXPECT_EQ(pages.pageReads(), 3);
    EXPECT_TRUE(pages.bytes(7, f::Name).isEmpty());
    EXPECT_EQ(t.position(), 17);

    // Outside the records and fields: empty, nothing read.
    EXPECT_TRUE(pages.text(0, 1).isEmpty());
    EXPECT_TRUE(pages.text(1001, 1).isEmpty());
    EXPECT_TRUE(pages.text(1, 17).isEmpty());
    EXPECT_EQ(pages.pageReads(), 3);
}

TEST(RecordPages, CursorAtTheEndStaysThere) {
    Customers data;
    data.add(10);
    store::Table t = data.customers();
    t.goTo(0);
    RecordPages pages(t);
    EXPECT_EQ(pages.text(5, 1), QStringLiteral("客户5"));
    EXPECT_TRUE(t.atEnd());
}

TEST(RecordPages, KeepsAFewPagesOnly) {
    Customers data;
    data.add(64 * (RecordPages::kKeptPages + 2));
    RecordPages pages(data.customers());
    for (int p = 0; p < RecordPages::kKeptPages + 2; ++p) pages.text(p * 64 + 1, 1);
    const int reads = pages.pageReads();
    pages.text(1, 1);  // the first page was dropped
    EXPECT_EQ(pages.pageReads(), reads + 1);
    pages.text(64 * (RecordPages::kKeptPages + 1) + 1, 1);  // the last one is kept
    EXPECT_EQ(pages.pageReads(), reads + 1);
}

TEST(RecordPages, RefreshSeesChanges) {
    Customers data;
    data.add(3);
    RecordPages pages(data.customers());
    EXPECT_EQ(pages.text(3, 1), QStringLiteral("客户3"));
    data.addCustomer(QStringLiteral("新客户"), QStringLiteral("北京"));
    store::Table t = data.customers();
    t.goTo(3);
    t.modify({QStringLiteral("改名")});
    EXPECT_EQ(pages.count(), 3);
    EXPECT_EQ(pages.text(3, 1), QStringLiteral("客户3"));  // as read
    pages.refresh();
    EXPECT_EQ(pages.count(), 4);
    EXPECT_EQ(pages.text(3, 1), QStringLiteral("改名"));
    EXPECT_EQ(pages.text(4, 1), QStringLiteral("新客户"));
}

TEST(RecordPages, TextsOfOtherFieldKinds) {
    EXPECT_EQ(RecordPages::textOf(true, store::FieldType::Logical), QStringLiteral("是"));
    EXPECT_EQ(RecordPages::textOf(false, store::FieldType::Logical), QStringLiteral("否"));
    EXPECT_EQ(RecordPages::textOf(QDateTime(QDate(1970, 5, 1), QTime(8, 30)), store::FieldType::DateTime),
              QStringLiteral("1970-05-01 08:30:00"));
    EXPECT_TRUE(RecordPages::textOf(QDateTime(), store::FieldType::DateTime).isEmpty());
    EXPECT_TRUE(RecordPages::textOf(QByteArray("x"), store::FieldType::Bytes).isEmpty());
}

TEST(RecordSourceModel, RowsColumnsHeadersAndTexts) {
    Customers data;
    data.add(100);
    RecordSourceModel model;
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 0);
    model.setTable(data.customers());
    EXPECT_EQ(model.rowCount(), 100);
    EXPECT_EQ(model.columnCount(), 16);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("客户名称"));
    EXPECT_EQ(model.headerData(15, Qt::Horizontal).toString(), QStringLiteral("相片"));
    EXPECT_EQ(model.headerData(41, Qt::Vertical).toInt(), 42);
    EXPECT_EQ(model.data(model.index(41, 0)).toString(), QStringLiteral("客户42"));
    EXPECT_EQ(model.data(model.index(41, 13)).toString(), QStringLiteral("42-14"));
    EXPECT_FALSE(model.data(model.index(41, 15)).isValid());  // the photo column has no text
    model.clear();
    EXPECT_EQ(model.rowCount(), 0);
}

TEST(RecordSourceModel, AHundredThousandRecordsOpenWithoutReadingThem) {
    Customers data;
    data.add(100000);
    RecordSourceModel model;
    model.setTable(data.customers());
    EXPECT_EQ(model.rowCount(), 100000);
    EXPECT_EQ(model.pages().pageReads(), 0);
    EXPECT_EQ(model.data(model.index(99999, 0)).toString(), QStringLiteral("客户100000"));
    EXPECT_EQ(model.pages().pageReads(), 1);
}

// The announcement itself is queued; the grid's test sees it arrive once.
TEST(RecordSourceModel, AFileThatFailsShowsEmptyCells) {
    Customers data;
    data.add(5);
    RecordSourceModel model;
    int failures = 0;
    QObject::connect(&model, &RecordSourceModel::readFailed, [&] { ++failures; });
    model.setTable(data.customers());
    data.program.closeAllTables();  // the handle now names a closed file
    EXPECT_FALSE(model.data(model.index(0, 0)).isValid());
    EXPECT_FALSE(model.data(model.index(1, 0)).isValid());
    EXPECT_EQ(failures, 0);  // never from inside the read
}

TEST(RecordSheet, HeaderRowOfFieldNamesThenOneRowPerRecord) {
    Customers data;
    data.add(3);
    RecordSheet sheet(data.customers(), {200});
    EXPECT_EQ(sheet.rowCount(), 4);
    EXPECT_EQ(sheet.columnCount(), 16);
    EXPECT_EQ(sheet.fixedRows(), 1);
    EXPECT_EQ(sheet.columnWidth(1), 200);
    EXPECT_EQ(sheet.columnWidth(2), RecordSheet::defaultWidth(store::FieldType::Text));
    EXPECT_EQ(sheet.columnWidth(16), RecordSheet::defaultWidth(store::FieldType::Bytes));
    const CellData header = sheet.cell(1, 2);
    EXPECT_EQ(header.text, QStringLiteral("客户地址"));
    EXPECT_TRUE(sheet.font(header.format.font).bold);
    EXPECT_EQ(header.background, RecordSheet::kHeaderBackground);
    EXPECT_EQ(header.lines, cellLine::All);
    EXPECT_EQ(sheet.cell(4, 1).text, QStringLiteral("客户3"));
    EXPECT_EQ(sheet.cell(4, 1).lines, cellLine::All);
    EXPECT_TRUE(sheet.cell(5, 1).text.isEmpty());
}

TEST(DataFiles, OnlyFilesOfTheDataFolder) {
    Customers data;
    data.add(1);
    const QString khb = data.program.dataFile(QStringLiteral("khb.edb"));
    EXPECT_TRUE(isDataFile(data.program, khb));
    EXPECT_TRUE(isDataFile(data.program, khb, store::kCustomerFile));
    EXPECT_TRUE(
        isDataFile(data.program, data.program.dataDir() + QStringLiteral("./khb.edb"), store::kCustomerFile));
    EXPECT_FALSE(isDataFile(data.program, khb, store::kQueryResultFile));
    EXPECT_FALSE(isDataFile(data.program, data.run.runDir() + QStringLiteral("/khb.edb")));
    EXPECT_FALSE(isDataFile(data.program, QString()));
    EXPECT_EQ(openDataFile(data.program, khb).count(), 1);
    EXPECT_FALSE(openDataFile(data.program, data.program.dataFile(QStringLiteral("dyk.edb"))).isValid());
    EXPECT_FALSE(data.program.tableUnavailable(store::kPrintColumnFile));  // a missing copy is no failure
    EXPECT_THROW(openDataFile(data.program, QStringLiteral("/etc/passwd")), store::StoreError);
}

// --- Print-column copy ----------------------------------------------------------------

class PrintColumns : public ::testing::Test {
protected:
    PrintColumns() { data.add(12); }
    QStringList fieldNames(int n) {
        QStringList names;
        for (int i = 1; i <= n; ++i) names << data.customers().fieldName(i);
        return names;
    }
    bool copyOnDisk() const { return QFileInfo::exists(data.run.data(QStringLiteral("dyk.edb"))); }
    Customers data;
};

TEST_F(PrintColumns, OneFifteenAndTheNamedFieldsInFieldOrder) {
    for (int n : {1, 15}) {
        writePrintColumnCopy(data.program, fieldNames(n));
        ASSERT_TRUE(copyOnDisk());
        store::Table copy = openDataFile(data.program, printColumnPath(data.program));
        ASSERT_TRUE(copy.isValid());
        EXPECT_EQ(copy.fieldCount(), n);
        EXPECT_EQ(copy.count(), 12);
        for (int i = 1; i <= n; ++i) EXPECT_EQ(copy.fieldName(i), fieldNames(n)[i - 1]);
        copy.goTo(12);
        EXPECT_EQ(copy.readText(1), QStringLiteral("客户12"));
        if (n == 15) {
            EXPECT_EQ(copy.readText(15), QStringLiteral("12-15"));
        }
    }
}

TEST_F(PrintColumns, SavedTwiceReplacesTheCopy) {
    writePrintColumnCopy(data.program, fieldNames(15));
    store::Table first = openDataFile(data.program, printColumnPath(data.program));
    EXPECT_EQ(first.fieldCount(), 15);
    writePrintColumnCopy(data.program, {QStringLiteral("联系人"), QStringLiteral("客户名称")});
    store::Table second = openDataFile(data.program, printColumnPath(data.program));
    EXPECT_EQ(second.fieldCount(), 2);
    EXPECT_EQ(second.fieldName(1), QStringLiteral("联系人"));
    EXPECT_EQ(second.count(), 12);
    EXPECT_FALSE(QFileInfo::exists(data.run.data(QStringLiteral("dyk.edt"))));  // no photo, no companion
}

TEST_F(PrintColumns, NoFieldTickedLeavesNoCopy) {
    writePrintColumnCopy(data.program, fieldNames(16));
    EXPECT_TRUE(QFileInfo::exists(data.run.data(QStringLiteral("dyk.edt"))));
    writePrintColumnCopy(data.program, {});
    EXPECT_FALSE(copyOnDisk());
    EXPECT_FALSE(QFileInfo::exists(data.run.data(QStringLiteral("dyk.edt"))));
    EXPECT_FALSE(openDataFile(data.program, printColumnPath(data.program)).isValid());
}

TEST_F(PrintColumns, RemovingClosesAndDeletesThePair) {
    writePrintColumnCopy(data.program, fieldNames(16));
    openDataFile(data.program, printColumnPath(data.program));
    ASSERT_TRUE(data.program.tableIsOpen(store::kPrintColumnFile));
    EXPECT_TRUE(removePrintColumnCopy(data.program));
    EXPECT_FALSE(data.program.tableIsOpen(store::kPrintColumnFile));
    EXPECT_FALSE(copyOnDisk());
    EXPECT_FALSE(QFileInfo::exists(data.run.data(QStringLiteral("dyk.edt"))));
    EXPECT_TRUE(removePrintColumnCopy(data.program));  // nothing there: done all the same
    EXPECT_EQ(data.customerCount(), 12);               // the customers stay
}

TEST_F(PrintColumns, UnknownFieldNameIsRefused) {
    EXPECT_THROW(writePrintColumnCopy(data.program, {QStringLiteral("没有这个字段")}), store::StoreError);
}

// --- Company information ----------------------------------------------------------------------

TEST(CompanyInformation, WrittenInKeyOrderAsGbkAndReadBack) {
    testsupport::TempRunDir run;
    const QString ini = run.data(QStringLiteral("khda.ini"));
    EXPECT_EQ(app::readCompanyInfo(ini), app::CompanyInfo());
    app::CompanyInfo info;
    const char* values[] = {"东方贸易公司", "杭州市西湖区文三路1号", "0571-1", "0571-2", "王五",
                            "13800000000"};
    for (int i = 0; i < app::CompanyInfo::kItems; ++i)
        info.values[std::size_t(i)] = QString::fromUtf8(values[i]);
    ASSERT_TRUE(app::writeCompanyInfo(ini, info));
    EXPECT_EQ(app::readCompanyInfo(ini), info);

    QFile file(ini);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.contains("gsmc=\xb6\xab\xb7\xbd"));  // 东方 in GBK
    int last = -1;
    for (const char* key : app::CompanyInfo::kKeys) {
        const int at = int(bytes.indexOf(QByteArray(key) + '='));
        EXPECT_GT(at, last) << key;
        last = at;
    }
}

TEST(CompanyInformation, RemovingTheSectionKeepsTheRestOfTheFile) {
    testsupport::TempRunDir run;
    const QString ini = run.data(QStringLiteral("khda.ini"));
    platform::IniFile(ini).write(QStringLiteral("other"), QStringLiteral("k"), QStringLiteral("v"));
    app::CompanyInfo info;
    info[app::CompanyInfo::Name] = QStringLiteral("甲");
    ASSERT_TRUE(app::writeCompanyInfo(ini, info));
    ASSERT_TRUE(app::removeCompanyInfo(ini));
    EXPECT_EQ(app::readCompanyInfo(ini), app::CompanyInfo());
    EXPECT_FALSE(platform::IniFile(ini).hasKey(QStringLiteral("jbxx"), QStringLiteral("gsmc")));
    EXPECT_EQ(platform::IniFile(ini).read(QStringLiteral("other"), QStringLiteral("k")), QStringLiteral("v"));
}

TEST(CompanyInformation, AFileThatCannotBeWrittenIsReported) {
    testsupport::TempRunDir run;
    const QString ini = run.data(QStringLiteral("missing-folder/khda.ini"));
    EXPECT_FALSE(app::writeCompanyInfo(ini, app::CompanyInfo()));
}

}  // namespace
