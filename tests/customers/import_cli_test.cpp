// dorvane-import, run as the built program.
#include "platform/core/instance_lock.h"
#include "tests/customers/crafted_sheets.h"
#include "tests/regions/region_data.h"
#include "tests/support/cli_run.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <map>

#include <gtest/gtest.h>

namespace c = store::customer;

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

using testsupport::CliRun;

CliRun importCli(const QStringList& args) {
    return testsupport::runCli(QStringLiteral(DORVANE_IMPORT_CLI), args);
}

class ImportCliTest : public ::testing::Test {
protected:
    ImportCliTest() {
        d.addRegion(u("华北"), 1);
        d.addCustomer(u("北京甲公司"), u("华北"));
        d.program.closeAllTables();
    }
    QString sheet(const QString& text) {
        const QString path = d.run.runDir() + QStringLiteral("/客户.csv");
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(text.toUtf8());
        return path;
    }
    std::map<QString, QByteArray> dataFiles() const {
        std::map<QString, QByteArray> out;
        for (const QString& name : QDir(d.run.dataDir()).entryList(QDir::Files)) {
            QFile f(d.run.data(name));
            if (f.open(QIODevice::ReadOnly)) out[name] = f.readAll();
        }
        return out;
    }
    QString text(int record, int field) {
        const QString v = d.field(store::kCustomerFile, record, field).toString();
        d.program.closeAllTables();
        return v;
    }
    int customers() {
        const int n = d.customerCount();
        d.program.closeAllTables();
        return n;
    }

    testsupport::RegionData d;
};

TEST_F(ImportCliTest, ImportsCreatesRegionsAndTellsTheSummary) {
    const QString file =
        sheet(u("客户名称,地区,地址\r\n北京 甲公司,华北,新地址\r\n成都乙公司,西南,成都路\r\n,华北,无名\r\n"));
    const CliRun r = importCli({file, d.run.dataDir()});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(u("新增 1 个客户，更新 0 个，跳过 1 个，拒绝 1 行；新建一级地区 1 个。")))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(u("新建的一级地区：西南"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(u("第4行没有导入：客户名称为空"))) << r.out.toStdString();
    EXPECT_EQ(customers(), 2);
    EXPECT_EQ(text(2, c::Name), u("成都乙公司"));
    EXPECT_EQ(text(1, c::Address), u("北京甲公司路1号"));
    EXPECT_EQ(d.regionCount(), 2);
}

TEST_F(ImportCliTest, UpdateAndAddOnDuplicates) {
    const QString file = sheet(u("客户名称,地区,地址\r\n北京甲公司,华北,新地址\r\n"));
    CliRun r = importCli({file, d.run.dataDir(), "--on-duplicate", "update"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(customers(), 1);
    EXPECT_EQ(text(1, c::Address), u("新地址"));
    // The same file again: imported once more only when asked to.
    r = importCli({"--on-duplicate", "add", file, d.run.dataDir(), "--again"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(customers(), 2);
}

TEST_F(ImportCliTest, RejectedRowsFile) {
    const QString rejected = d.run.runDir() + QStringLiteral("/没导入.csv");
    const CliRun r =
        importCli({sheet(u("客户名称,地区\r\n甲,\r\n乙,华北\r\n")), d.run.dataDir(), "--rejected", rejected});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QFile f(rejected);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(),
              QByteArray("\xEF\xBB\xBF") + u("客户名称,地区,拒绝原因\r\n甲,,所属地区为空\r\n").toUtf8());
}

struct FailureCase {
    const char* name;
    QStringList (*args)(const QString& file, const QString& dataDir, const QString& runDir);
    const char* told;
};

class ImportCliFailure : public ImportCliTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(ImportCliFailure, ExitTwoAndNothingWritten) {
    const QString file = sheet(u("客户名称,地区\r\n丙公司,西南\r\n北京甲公司,华北\r\n"));
    const auto before = dataFiles();
    const CliRun r = importCli(GetParam().args(file, d.run.dataDir(), d.run.runDir()));
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains(u(GetParam().told))) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    EXPECT_EQ(dataFiles(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Import, ImportCliFailure,
    testing::Values(
        FailureCase{"missing_file",
                    [](const QString&, const QString& data, const QString& run) {
                        return QStringList{run + QStringLiteral("/nothing.csv"), data};
                    },
                    "无法打开文件"},
        FailureCase{"no_name_column",
                    [](const QString&, const QString& data, const QString& run) {
                        QFile f(run + QStringLiteral("/x.csv"));
                        f.open(QIODevice::WriteOnly);
                        f.write(QString::fromUtf8("地址,地区\r\n北京路,华北\r\n").toUtf8());
                        f.close();
                        return QStringList{run + QStringLiteral("/x.csv"), data};
                    },
                    "没有哪一列对应“客户名称”"},
        FailureCase{"bad_option",
                    [](const QString& file, const QString& data, const QString&) {
                        return QStringList{file, data, "--on-duplicate", "merge"};
                    },
                    "--on-duplicate 只能是"},
        FailureCase{"one_argument",
                    [](const QString& file, const QString&, const QString&) { return QStringList{file}; },
                    "需要要导入的文件和数据文件夹两个参数"},
        FailureCase{"no_data_folder",
                    [](const QString& file, const QString& data, const QString&) {
                        return QStringList{file, data + QStringLiteral("nope")};
                    },
                    "没有这个文件夹"},
        FailureCase{"rejected_file_unwritable",
                    [](const QString&, const QString& data, const QString& run) {
                        QFile f(run + QStringLiteral("/y.csv"));
                        f.open(QIODevice::WriteOnly);
                        f.write(QString::fromUtf8("客户名称,地区\r\n,华北\r\n丁,华北\r\n").toUtf8());
                        f.close();
                        return QStringList{run + QStringLiteral("/y.csv"), data, "--rejected",
                                           run + QStringLiteral("/no/such/r.csv")};
                    },
                    "无法写入"},
        // A header whose last column is a million columns along:
        // with --rejected each row was made as wide.
        FailureCase{"header_of_a_million_columns",
                    [](const QString&, const QString& data, const QString& run) {
                        QFile f(run + QStringLiteral("/wide.csv"));
                        f.open(QIODevice::WriteOnly);
                        f.write(QString::fromUtf8("客户名称,地区").toUtf8() + QByteArray(1000000, ',') +
                                QString::fromUtf8("备注\r\n,华北\r\n丁,华北\r\n").toUtf8());
                        f.close();
                        return QStringList{run + QStringLiteral("/wide.csv"), data, "--rejected",
                                           run + QStringLiteral("/r.csv")};
                    },
                    "最多读 256 列"}));

TEST_F(ImportCliTest, RefusedWideFileLeavesNoRejectedRowsFile) {
    const QString file = sheet(u("客户名称,地区") + QString(300, u',') + u("备注\r\n,华北\r\n"));
    const QString rejected = d.run.runDir() + QStringLiteral("/r.csv");
    const CliRun r = importCli({file, d.run.dataDir(), "--rejected", rejected});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains(u("第1行第302列有内容"))) << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(rejected));
}

// Out of memory while reading: a message and exit code 2, not an abort. The
// tool runs with its address space limited to less than the file needs (a
// file within every limit, tens of millions of one-letter cells).
TEST_F(ImportCliTest, OutOfMemoryEndsTheImportWithAMessage) {
    const QString file = d.run.runDir() + QStringLiteral("/many.csv");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const QByteArray row = QByteArray("a,").repeated(200) + "\n";
        const QByteArray block = row.repeated(1000);
        ASSERT_EQ(f.write(u("客户名称,地区\n").toUtf8()), 20);
        for (int i = 0; i < 100; ++i) ASSERT_EQ(f.write(block), block.size());
    }
    const auto before = dataFiles();
    const CliRun r =
        testsupport::runCli(QStringLiteral("prlimit"),
                            {"--as=800000000", QStringLiteral(DORVANE_IMPORT_CLI), file, d.run.dataDir()});
    EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(u("内存不够"))) << r.err.toStdString();
    EXPECT_EQ(dataFiles(), before);
}

// Small files that once cost minutes or gigabytes. Each is refused with the
// limit it passes by the tool running within a few seconds of processor time
// and a bounded address space (prlimit; a process the tool starts has the
// same limits), and nothing is written.
struct CraftedCase {
    const char* name;
    QString (*make)(const QString& dir);
    const char* told;
    int cpuSeconds;
    int megabytes;  // of address space
};

class ImportCliCrafted : public ImportCliTest, public testing::WithParamInterface<CraftedCase> {};

TEST_P(ImportCliCrafted, RefusedWithinAFixedTimeAndMemory) {
    const QString file = GetParam().make(d.run.runDir());
    ASSERT_FALSE(file.isEmpty());
    const auto before = dataFiles();
    const CliRun r = testsupport::runCli(QStringLiteral("prlimit"),
                                         {QStringLiteral("--cpu=%1").arg(GetParam().cpuSeconds),
                                          QStringLiteral("--as=%1").arg(qint64(GetParam().megabytes) << 20),
                                          QStringLiteral(DORVANE_IMPORT_CLI), file, d.run.dataDir()});
    EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(u(GetParam().told))) << r.err.toStdString();
    EXPECT_EQ(dataFiles(), before);
}

QString written(const QString& path, const QByteArray& bytes) {
    return testsupport::writeBytes(path, bytes) ? path : QString();
}

INSTANTIATE_TEST_SUITE_P(
    Import, ImportCliCrafted,
    testing::Values(
        // 200 dates in 11 KB: FreeXL counted two thousand million days for
        // each, a second or more a cell.
        CraftedCase{"xls_date_cells_of_two_thousand_million_days",
                    [](const QString& dir) {
                        return written(dir + QStringLiteral("/dates.xls"), testsupport::datesXls(200, 2e9));
                    },
                    "第2行第3列按日期显示", 10, 1536},
        // One string of a million characters shown by 8,000 cells: minutes and
        // gigabytes, and customers with a million-character name.
        CraftedCase{"xlsx_a_string_of_a_million_characters_in_every_row",
                    [](const QString& dir) {
                        const QString path = dir + QStringLiteral("/million.xlsx");
                        return testsupport::writeSharedStringXlsx(path, QString(1000000, u'a'), 4000)
                                   ? path
                                   : QString();
                    },
                    "第2行第1列的文字有 1000000 个字，导入最多读 32767 个字的单元格", 10, 1536},
        // Cells within the limit, but more text than a 128 MB file holds.
        CraftedCase{"xlsx_one_shared_string_past_the_text_of_the_largest_file",
                    [](const QString& dir) {
                        const QString path = dir + QStringLiteral("/shared.xlsx");
                        return testsupport::writeSharedStringXlsx(path, QString(32767, u'a'), 2100)
                                   ? path
                                   : QString();
                    },
                    "导入最多读 128 MB 的文字", 10, 1536},
        CraftedCase{"xls_one_shared_string_past_the_text_of_the_largest_file",
                    [](const QString& dir) {
                        return written(dir + QStringLiteral("/shared.xls"),
                                       testsupport::sharedStringXls(QString(8000, u'a'), 8400));
                    },
                    "导入最多读 128 MB 的文字", 10, 1536},
        CraftedCase{"csv_a_cell_of_a_million_characters",
                    [](const QString& dir) {
                        return written(dir + QStringLiteral("/long.csv"), u("客户名称,地区\r\n").toUtf8() +
                                                                              QByteArray(1000000, 'a') +
                                                                              u(",华北\r\n").toUtf8());
                    },
                    "导入最多读 32767 个字的单元格", 10, 1536}),
    [](const testing::TestParamInfo<CraftedCase>& info) { return std::string(info.param.name); });

TEST_F(ImportCliTest, MissingCustomerTableIsRefused) {
    const QString file = sheet(u("客户名称,地区\r\n丙公司,华北\r\n"));
    QFile::remove(d.run.data(store::kCustomerFile));
    QFile::remove(store::companionPath(d.run.data(store::kCustomerFile)));
    const auto before = dataFiles();
    const CliRun r = importCli({file, d.run.dataDir()});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains(u("文件不存在"))) << r.err.toStdString();
    EXPECT_EQ(dataFiles(), before);
}

TEST_F(ImportCliTest, RefusesWhileTheProgramRunsOnTheData) {
    const QString file = sheet(u("客户名称,地区\r\n丙公司,西南\r\n"));
    platform::InstanceLock running(QStringLiteral(".dorvane"), d.run.dataDir());
    ASSERT_TRUE(running.acquire());
    const auto before = dataFiles();
    CliRun r = importCli({file, d.run.dataDir()});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains(u("程序正在使用这个数据文件夹"))) << r.err.toStdString();
    EXPECT_EQ(dataFiles(), before);
    running.release();
    r = importCli({file, d.run.dataDir()});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
}

TEST_F(ImportCliTest, HelpAndVersion) {
    CliRun r = importCli({"--help"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.startsWith(u("用法：dorvane-import"))) << r.out.toStdString();
    r = importCli({"--version"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.startsWith(u("dorvane-import "))) << r.out.toStdString();
}

}  // namespace
