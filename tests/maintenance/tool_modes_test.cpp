// The command-line tools, started under a lax umask, make every file and
// folder for its owner alone, as the program does: a backup and the folder
// made for it, restored data files, the safety copy, an export, the list of
// rejected rows of an import.
#include "maintenance/file_tools.h"
#include "maintenance/safety_copy.h"
#include "tests/maintenance/data_set.h"
#include "tests/support/cli_run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using testsupport::CliRun;
using testsupport::DataSet;

int modeOf(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return -1;
    return int(st.st_mode & 07777);
}

class ToolModesTest : public ::testing::Test {
protected:
    ToolModesTest() : previousMask_(::umask(022)) {
        for (const QString& f : maintenance::BackupFileList())
            ::chmod(QFile::encodeName(d.run.data(f)).constData(), 0644);
    }
    ~ToolModesTest() override { ::umask(previousMask_); }

    DataSet d;

private:
    mode_t previousMask_;
};

TEST_F(ToolModesTest, BackupAndRestore) {
    const QString file = d.path(QStringLiteral("nightly/data.wbak"));
    CliRun r = testsupport::runCli(QStringLiteral(DORVANE_BACKUP_CLI), {"create", d.run.dataDir(), file});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(modeOf(file), 0600);
    EXPECT_EQ(modeOf(d.path(QStringLiteral("nightly"))), 0700);

    d.addCustomer(QStringLiteral("新客户"), QStringLiteral("科技园"));
    d.program.closeAllTables();
    r = testsupport::runCli(QStringLiteral(DORVANE_BACKUP_CLI), {"restore", file, d.run.dataDir()});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    for (const QString& f : maintenance::BackupFileList())
        EXPECT_EQ(modeOf(d.run.data(f)), 0600) << f.toStdString();
    const QString safety = maintenance::safetyFolderFor(d.run.dataDir());
    EXPECT_EQ(modeOf(safety), 0700);
    const QStringList copies = maintenance::safetyCopies(safety);
    ASSERT_EQ(copies.size(), 1);
    // The replaced files, as they were, in a folder of the owner's alone.
    EXPECT_EQ(modeOf(copies.first()), 0700);
    EXPECT_EQ(QDir(copies.first()).entryList(QDir::Files).size(), maintenance::BackupFileList().size());
    // The command line says where the safety copy is.
    EXPECT_TRUE(r.out.contains(copies.first())) << r.out.toStdString();
}

TEST_F(ToolModesTest, Export) {
    const QString out = d.path(QStringLiteral("exports/客户.xls"));
    QDir().mkpath(QFileInfo(out).absolutePath());
    const CliRun r =
        testsupport::runCli(QStringLiteral(DORVANE_EXPORT_CLI), {d.run.data(QStringLiteral("khb.edb")), out});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(modeOf(out), 0600);
}

TEST_F(ToolModesTest, ImportWithRejectedRows) {
    const QString sheet = d.path(QStringLiteral("客户.csv"));
    testsupport::writeAll(sheet, QStringLiteral("客户名称,地区\r\n甲,\r\n乙,科技园\r\n").toUtf8());
    const QString rejected = d.path(QStringLiteral("没导入.csv"));
    const CliRun r = testsupport::runCli(QStringLiteral(DORVANE_IMPORT_CLI),
                                         {sheet, d.run.dataDir(), "--rejected", rejected});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    ASSERT_TRUE(QFileInfo::exists(rejected));
    EXPECT_EQ(modeOf(rejected), 0600);
}

}  // namespace
