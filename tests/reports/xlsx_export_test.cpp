// The .xlsx export: written through libxlsxwriter, read back with the customer
// import's reader, and imported again into an empty data folder.
#include "reports/xlsx_export.h"

#include "customers/import/customer_import.h"
#include "customers/import/sheet.h"
#include "platform/core/durable_file.h"
#include "tests/regions/region_data.h"
#include "tests/support/file_calls.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace c = store::customer;
using namespace customers::import;

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

store::Values customer(const QString& name, const QString& region) {
    store::Values v(c::kFieldCount, QString());
    v[c::Name - 1] = name;
    v[c::Region - 1] = region;
    v[c::ShortCode - 1] = platform::pinyin::initialsOf(name);
    v[c::Photo - 1] = QByteArray();
    return v;
}

struct ExportData : testsupport::RegionData {
    ExportData() {
        fillEveryTable();
        store::Values odd = customer(u("A&B <公司> \"引号\""), u("科技园"));
        odd[c::Remarks - 1] = u("第一行\r\n第二行\n\t缩进");
        odd[c::ContactMobile - 1] = u("13800138000");
        odd[c::PostCode - 1] = u("010010");
        odd[c::Email - 1] = u("a@b.cn");
        odd[c::Account - 1] = u("_x0041_ 字面");
        customers().append(odd);
        customers().append(customer(QString(200, QChar(0x4E59)), u("北京")));
    }
};

QStringList folderEntries(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

TEST(XlsxExport, ReadsBackAsTheTableShowsIt) {
    ExportData d;
    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("客户.xlsx"));
    ASSERT_TRUE(reports::exportXlsx(d.customers(), path));
    EXPECT_EQ(folderEntries(out.path()), QStringList{QStringLiteral("客户.xlsx")});

    const Sheet sheet = readSheet(path);
    store::Table t = d.customers();
    ASSERT_EQ(int(sheet.rows.size()), t.count() + 1);
    QStringList names;
    for (const store::FieldDef& f : store::customerLayout()) names << f.name;
    EXPECT_EQ(sheet.rows[0].cells, names);
    for (int r = 1; r <= t.count(); ++r) {
        t.goTo(r);
        QStringList expected;
        for (int f = 1; f < c::kFieldCount; ++f) expected << t.readText(f);
        const QByteArray photo = t.read(c::Photo).toByteArray();
        expected << (photo.isEmpty() ? QString() : u("[图片 %1 字节]").arg(photo.size()));
        while (!expected.isEmpty() && expected.last().isEmpty()) expected.removeLast();
        EXPECT_EQ(sheet.rows[std::size_t(r)].cells, expected) << "record " << r;
    }
    EXPECT_EQ(sheet.rows[1].cells.toList().last(), u("[图片 10 字节]"));
}

TEST(XlsxExport, ExportThenImportGivesTheSameRecords) {
    ExportData d;
    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("客户.xlsx"));
    ASSERT_TRUE(reports::exportXlsxFile(d.run.data(store::kCustomerFile), path));

    testsupport::RegionData fresh;
    for (const auto& r : {std::pair{"华北", 1}, {"北京", 2}, {"海淀", 3}, {"中关村", 4}, {"科技园", 5}})
        fresh.addRegion(u(r.first), r.second);
    const Sheet sheet = readSheet(path);
    const ColumnMapping m = guessMapping(sheet);
    ASSERT_TRUE(m.hasHeader);
    EXPECT_EQ(m.fieldOf(c::Photo - 1), kNotImported);
    ImportOptions o;
    o.onDuplicate = OnDuplicate::Add;
    const ImportSummary s = runImport(planImport(sheet, m, fresh.customers(), fresh.regions()), o,
                                      fresh.customers(), fresh.regions());
    EXPECT_TRUE(s.rejected.empty());
    EXPECT_TRUE(s.regionsCreated.isEmpty());

    store::Table a = d.customers();
    store::Table b = fresh.customers();
    ASSERT_EQ(b.count(), a.count());
    for (int r = 1; r <= a.count(); ++r) {
        a.goTo(r);
        b.goTo(r);
        for (int f = 1; f < c::kFieldCount; ++f)
            EXPECT_EQ(b.readText(f), a.readText(f)) << "record " << r << " field " << f;
        EXPECT_EQ(b.read(c::Photo).toByteArray(), QByteArray());  // photos do not travel in a sheet
    }
}

// The workbook is synced under its temporary name before it is renamed to
// the output, for a new output and for one that replaces an older file.
TEST(XlsxExport, TheWorkbookIsOnDiskBeforeItTakesItsName) {
    ExportData d;
    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("客户.xlsx"));
    for (const char* round : {"new", "over an older file"}) {
        SCOPED_TRACE(round);
        testsupport::FileCallLog log;
        ASSERT_TRUE(reports::exportXlsx(d.customers(), path));
        EXPECT_TRUE(testsupport::syncedBeforeRenamedTo(log.calls(), path));
        EXPECT_EQ(folderEntries(out.path()), QStringList{QStringLiteral("客户.xlsx")});
    }
}

TEST(XlsxExport, EmptyTableGivesTheNameRow) {
    testsupport::RegionData d;
    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("空.xlsx"));
    ASSERT_TRUE(reports::exportXlsx(d.customers(), path));
    const Sheet sheet = readSheet(path);
    ASSERT_EQ(sheet.rows.size(), 1u);
    EXPECT_EQ(sheet.rows[0].cells.size(), std::size_t(c::kFieldCount));
}

TEST(XlsxExport, FailureLeavesNothingAndKeepsAnOlderFile) {
    ExportData d;
    QTemporaryDir out;
    // A folder that is not there.
    EXPECT_FALSE(reports::exportXlsx(d.customers(), out.filePath(QStringLiteral("no/such/客户.xlsx"))));
    // A source that cannot be opened: an older file of the name stays as it was.
    const QString path = out.filePath(QStringLiteral("客户.xlsx"));
    {
        QFile older(path);
        ASSERT_TRUE(older.open(QIODevice::WriteOnly));
        older.write("older");
    }
    const QString notARecordFile = out.filePath(QStringLiteral("bad.edb"));
    {
        QFile bad(notARecordFile);
        ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
        bad.write("not a record file");
    }
    EXPECT_FALSE(reports::exportXlsxFile(notARecordFile, path));
    EXPECT_FALSE(reports::exportXlsxFile(out.filePath(QStringLiteral("missing.edb")), path));
    // A cell longer than a worksheet cell may be.
    store::Values huge = customer(QString(40000, u'x'), u("华北"));
    d.customers().append(huge);
    EXPECT_FALSE(reports::exportXlsx(d.customers(), path));
    QFile older(path);
    ASSERT_TRUE(older.open(QIODevice::ReadOnly));
    EXPECT_EQ(older.readAll(), QByteArray("older"));
    EXPECT_EQ(folderEntries(out.path()),
              (QStringList{QStringLiteral("bad.edb"), QStringLiteral("客户.xlsx")}));
}

// A full disk, played by a file-size limit in a child process: the workbook
// fails with the system's reason, an older file of the name stays and
// nothing is left beside it.
TEST(XlsxExport, AFullDiskFailsWithTheReasonAndKeepsAnOlderFile) {
    ExportData d;
    // Text that does not compress: the workbook is a zip.
    std::vector<store::Values> many;
    quint32 seed = 12345;
    for (int i = 0; i < 100; ++i) {
        QString name = u("客户%1").arg(i);
        for (int k = 0; k < 400; ++k) {
            seed = seed * 1103515245u + 12345u;
            name += QChar(char16_t(0x4E00 + (seed >> 8) % 20000));
        }
        many.push_back(customer(name, u("北京")));
    }
    d.customers().appendAll(many);
    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("客户.xlsx"));
    {
        QFile older(path);
        ASSERT_TRUE(older.open(QIODevice::WriteOnly));
        older.write("older");
    }
    const QString source = d.run.data(store::kCustomerFile);
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{32 * 1024, 32 * 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        const reports::ExportResult r = reports::writeWorkbook(source, path);
        if (r.status != reports::ExportStatus::WriteFailed) _exit(1);
        _exit(r.detail.contains(platform::systemErrorText(EFBIG)) && r.detail.contains(path) ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not a write failure, 2: the reason is not told";
    QFile older(path);
    ASSERT_TRUE(older.open(QIODevice::ReadOnly));
    EXPECT_EQ(older.readAll(), QByteArray("older"));
    EXPECT_EQ(folderEntries(out.path()), QStringList{QStringLiteral("客户.xlsx")});
    // Without the limit the same workbook is written.
    const reports::ExportResult r = reports::writeWorkbook(source, path);
    ASSERT_TRUE(r.ok()) << r.detail.toStdString();
    EXPECT_GT(QFileInfo(path).size(), 32 * 1024);
}

// Chosen fields in the order given, and an unknown field writes nothing.
TEST(XlsxExport, ChosenFieldsInTheOrderGiven) {
    ExportData d;
    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("选.xlsx"));
    const QString source = d.run.data(store::kCustomerFile);
    const QString remarks = store::customerLayout()[c::Remarks - 1].name;
    const QString name = store::customerLayout()[c::Name - 1].name;
    const reports::ExportResult r = reports::writeWorkbook(source, path, {remarks, name});
    ASSERT_TRUE(r.ok()) << r.detail.toStdString();
    const Sheet sheet = readSheet(path);
    store::Table t = d.customers();
    ASSERT_EQ(int(sheet.rows.size()), t.count() + 1);
    EXPECT_EQ(sheet.rows[0].cells, (QStringList{remarks, name}));
    for (int n = 1; n <= t.count(); ++n) {
        t.goTo(n);
        QStringList expected{t.readText(c::Remarks), t.readText(c::Name)};
        while (!expected.isEmpty() && expected.last().isEmpty()) expected.removeLast();
        EXPECT_EQ(sheet.rows[std::size_t(n)].cells, expected) << "record " << n;
    }
    const reports::ExportResult unknown =
        reports::writeWorkbook(source, out.filePath(QStringLiteral("无.xlsx")), {u("没有这个字段")});
    EXPECT_EQ(unknown.status, reports::ExportStatus::UnknownField);
    EXPECT_TRUE(unknown.detail.contains(u("没有这个字段")));
    EXPECT_EQ(folderEntries(out.path()), QStringList{QStringLiteral("选.xlsx")});
}

}  // namespace
