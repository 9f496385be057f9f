// dorvane-export, run as the built program: the file it writes (the HTML
// sheet, or a workbook for a name ending in .xlsx), --fields, --help and
// --version, and the failures that leave no file behind.
#include "customers/import/sheet.h"
#include "platform/core/encoding.h"
#include "reports/export_sheet.h"
#include "store/record_store.h"
#include "store/tables.h"
#include "tests/support/cli_run.h"
#include "tests/support/run_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

using testsupport::CliRun;

CliRun exportCli(const QStringList& args) {
    return testsupport::runCli(QStringLiteral(DORVANE_EXPORT_CLI), args);
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class ExportCliTest : public ::testing::Test {
protected:
    ExportCliTest() {
        store::RecordStore rs;
        store::Table t = rs.open(customers(), store::customerLayout());
        for (const char* name : {"甲公司", "乙公司"}) {
            store::Values v(store::customer::kFieldCount, QString());
            v[0] = QString::fromUtf8(name);
            v[3] = QStringLiteral("0571-1234");
            t.append(v);
        }
    }
    QString customers() const { return run.data(QLatin1String(store::kCustomerFile)); }
    QString out(const QString& name = QStringLiteral("out.xls")) const {
        return run.runDir() + QLatin1Char('/') + name;
    }
    QStringList runFiles() const { return QDir(run.runDir()).entryList(QDir::Files | QDir::Hidden); }

    testsupport::TempRunDir run;
};

TEST_F(ExportCliTest, WritesWhatTheButtonsWrite) {
    const CliRun r = exportCli({customers(), out()});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty());
    EXPECT_TRUE(r.out.contains(QStringLiteral("2 条记录"))) << r.out.toStdString();
    const QString direct = out(QStringLiteral("direct.xls"));
    ASSERT_TRUE(reports::ExportSheet(customers(), direct));
    EXPECT_EQ(readAll(out()), readAll(direct));
}

TEST_F(ExportCliTest, FieldsChooseAndOrderTheColumns) {
    const CliRun r =
        exportCli({QStringLiteral("--fields"), QStringLiteral("联系电话,客户名称"), customers(), out()});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString direct = out(QStringLiteral("direct.xls"));
    ASSERT_TRUE(reports::writeSpreadsheet(customers(), direct,
                                          {QStringLiteral("联系电话"), QStringLiteral("客户名称")})
                    .ok());
    EXPECT_EQ(readAll(out()), readAll(direct));
    const QByteArray sheet = readAll(out());
    EXPECT_LT(sheet.indexOf("0571-1234"), sheet.indexOf(platform::toGbk(QStringLiteral("甲公司"))));
}

// A name ending in .xlsx (in any case) gives a real workbook, read back cell
// by cell, with the columns --fields chooses.
TEST_F(ExportCliTest, AnXlsxNameGivesAWorkbook) {
    for (const QString& name : {QStringLiteral("out.xlsx"), QStringLiteral("OUT.XLSX")}) {
        SCOPED_TRACE(name.toStdString());
        QFile::remove(out(name));
        const CliRun r = exportCli(
            {QStringLiteral("--fields"), QStringLiteral("联系电话,客户名称"), customers(), out(name)});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral("2 条记录"))) << r.out.toStdString();
        EXPECT_TRUE(readAll(out(name)).startsWith("PK\x03\x04"));
        const customers::import::Sheet sheet = customers::import::readSheet(out(name));
        ASSERT_EQ(sheet.rows.size(), 3u);
        EXPECT_EQ(sheet.rows[0].cells, (QStringList{QStringLiteral("联系电话"), QStringLiteral("客户名称")}));
        EXPECT_EQ(sheet.rows[1].cells, (QStringList{QStringLiteral("0571-1234"), QStringLiteral("甲公司")}));
        EXPECT_EQ(sheet.rows[2].cells, (QStringList{QStringLiteral("0571-1234"), QStringLiteral("乙公司")}));
    }
    QStringList files = runFiles();
    files.sort();
    EXPECT_EQ(files, (QStringList{QStringLiteral("OUT.XLSX"), QStringLiteral("out.xlsx")}));
}

TEST_F(ExportCliTest, HelpAndVersion) {
    CliRun r = exportCli({QStringLiteral("--help")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("用法：dorvane-export"))) << r.out.toStdString();
    r = exportCli({QStringLiteral("--version")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("dorvane-export "))) << r.out.toStdString();
    EXPECT_TRUE(runFiles().isEmpty());
}

// Every failure: exit status 2, a message on standard error, no file left.
struct FailureCase {
    const char* name;
    QStringList args;  // $DATA, $RUN replaced
    const char* told;  // part of the message
};

class ExportCliFailures : public ExportCliTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ExportCliFailures, ExitTwoAndNoFile) {
    QFile junk(run.data(QStringLiteral("junk.edb")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    QFile plain(out(QStringLiteral("plain.txt")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const QStringList before = runFiles();
    QStringList args;
    for (QString a : GetParam().args)
        args << a.replace(QStringLiteral("$DATA"), run.dataDir())
                    .replace(QStringLiteral("$RUN"), run.runDir());
    const CliRun r = exportCli(args);
    EXPECT_EQ(r.exitCode, 2) << GetParam().name;
    EXPECT_TRUE(r.err.contains(QString::fromUtf8(GetParam().told)))
        << GetParam().name << ": " << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty()) << GetParam().name;
    EXPECT_EQ(runFiles(), before) << GetParam().name;
    EXPECT_FALSE(QFileInfo::exists(out())) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExportCliFailures,
    ::testing::Values(
        FailureCase{"missing record file", {"$DATA/none.edb", "$RUN/out.xls"}, "记录文件打不开"},
        FailureCase{"damaged record file", {"$DATA/junk.edb", "$RUN/out.xls"}, "记录文件打不开"},
        FailureCase{"unknown field", {"--fields", "客户名称,传呼", "$DATA/khb.edb", "$RUN/out.xls"}, "传呼"},
        FailureCase{
            "empty field name", {"--fields", "客户名称,", "$DATA/khb.edb", "$RUN/out.xls"}, "空的字段名"},
        FailureCase{"unwritable output", {"$DATA/khb.edb", "$RUN/plain.txt/out.xls"}, "输出文件写不进去"},
        FailureCase{"output folder missing", {"$DATA/khb.edb", "$RUN/no/out.xls"}, "输出文件写不进去"},
        FailureCase{"missing record file, workbook", {"$DATA/none.edb", "$RUN/out.xlsx"}, "记录文件打不开"},
        FailureCase{
            "unknown field, workbook", {"--fields", "传呼", "$DATA/khb.edb", "$RUN/out.xlsx"}, "传呼"},
        FailureCase{
            "output folder missing, workbook", {"$DATA/khb.edb", "$RUN/no/out.xlsx"}, "输出文件写不进去"},
        FailureCase{"one argument", {"$DATA/khb.edb"}, "两个参数"},
        FailureCase{"unknown option", {"--sheet", "$DATA/khb.edb", "$RUN/out.xls"}, "未知的选项"},
        FailureCase{"fields without names", {"$DATA/khb.edb", "$RUN/out.xls", "--fields"}, "--fields"}));

}  // namespace
