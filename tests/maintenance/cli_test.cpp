// dorvane-backup, run as the built program.
#include "maintenance/file_tools.h"
#include "maintenance/safety_copy.h"
#include "platform/core/instance_lock.h"
#include "tests/maintenance/data_set.h"
#include "tests/support/cli_run.h"

#include <gtest/gtest.h>

#include <QProcess>

namespace {

using testsupport::DataSet;

using testsupport::CliRun;

CliRun backupCli(const QStringList& args) {
    return testsupport::runCli(QStringLiteral(DORVANE_BACKUP_CLI), args);
}

class BackupCliTest : public ::testing::Test {
protected:
    QString file() const { return d.path(QStringLiteral("nightly/data.wbak")); }
    DataSet d;
};

TEST_F(BackupCliTest, CreateVerifyRestore) {
    const auto before = d.dataSetHashes();
    CliRun r = backupCli({"create", d.run.dataDir(), file()});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty());
    EXPECT_TRUE(r.out.contains(QStringLiteral("21 files"))) << r.out.toStdString();

    r = backupCli({"verify", file()});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("khb.edb"))) << r.out.toStdString();

    d.addCustomer(QStringLiteral("新客户"), QStringLiteral("科技园"));
    d.program.closeAllTables();
    r = backupCli({"restore", file(), d.run.dataDir()});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(d.dataSetHashes(), before);
    const QStringList copies = maintenance::safetyCopies(maintenance::safetyFolderFor(d.run.dataDir()));
    ASSERT_EQ(copies.size(), 1);
    EXPECT_TRUE(r.out.contains(copies.first())) << r.out.toStdString();
}

TEST_F(BackupCliTest, AMissingFileIsToldButTheBackupIsMade) {
    QFile::remove(d.run.data(QStringLiteral("bcxx.edb")));
    const CliRun r = backupCli({"create", d.run.dataDir(), file()});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.err.contains(QStringLiteral("bcxx.edb"))) << r.err.toStdString();
    EXPECT_TRUE(QFile::exists(file()));
}

TEST_F(BackupCliTest, RestoreRefusesWhileTheProgramRunsOnTheFolder) {
    ASSERT_EQ(backupCli({"create", d.run.dataDir(), file()}).exitCode, 0);
    d.addCustomer(QStringLiteral("新客户"), QStringLiteral("科技园"));
    d.program.closeAllTables();
    platform::InstanceLock running(QStringLiteral(".dorvane"), d.run.dataDir());
    ASSERT_TRUE(running.acquire());
    const auto before = d.dataHashes();
    const CliRun r = backupCli({"restore", file(), d.run.dataDir()});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("running"))) << r.err.toStdString();
    EXPECT_EQ(d.dataHashes(), before);
    running.release();
    EXPECT_EQ(backupCli({"restore", file(), d.run.dataDir()}).exitCode, 0);
}

TEST_F(BackupCliTest, FailuresExitWithTwoAndAMessage) {
    ASSERT_EQ(backupCli({"create", d.run.dataDir(), file()}).exitCode, 0);
    QByteArray damaged = testsupport::readAll(file());
    damaged[damaged.size() / 2] = char(damaged[damaged.size() / 2] ^ 1);
    const QString bad = d.path(QStringLiteral("bad.wbak"));
    testsupport::writeAll(bad, damaged);
    const auto before = d.dataSetHashes();

    const struct {
        QStringList args;
        const char* says;
    } cases[] = {
        {{}, "usage"},
        {{"create"}, "usage"},
        {{"backup", d.run.dataDir(), file()}, "usage"},
        {{"create", d.path(QStringLiteral("nowhere")), file()}, "no such folder"},
        {{"verify", bad}, "checksum"},
        {{"verify", d.path(QStringLiteral("absent.wbak"))}, "cannot be opened"},
        {{"restore", bad, d.run.dataDir()}, "unchanged"},
    };
    for (const auto& c : cases) {
        const CliRun r = backupCli(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(c.says))) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    }
    EXPECT_EQ(d.dataSetHashes(), before);
}

}  // namespace
