// Backup and restore on a disk that fills up: run in a child process whose
// file-size limit stands in for the free space (SIGXFSZ ignored, so a write
// past it fails as on a full disk). A backup that cannot be written fails and
// keeps the older backup of the same name, leaving nothing beside it; a
// restore either completes or fails with every data file as it was and no
// staging folder or safety copy left over. The tightest limit must fail.
#include "maintenance/backup.h"
#include "maintenance/file_tools.h"
#include "maintenance/restore.h"
#include "maintenance/safety_copy.h"
#include "tests/maintenance/data_set.h"

#include <QDir>
#include <QFileInfo>

#include <csignal>
#include <cstdio>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using testsupport::DataSet;
using testsupport::readAll;

struct Outcome {
    bool ran = false;  // the child reported back
    bool ok = false;
    bool dataChanged = false;
};

// Runs step in a child process under the file-size limit.
Outcome underLimit(qint64 limit, const std::function<std::pair<bool, bool>()>& step) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit l{};
        ::getrlimit(RLIMIT_FSIZE, &l);
        l.rlim_cur = rlim_t(limit);
        ::setrlimit(RLIMIT_FSIZE, &l);
        const auto [ok, changed] = step();
        const char report[2] = {char(ok ? '1' : '0'), char(changed ? '1' : '0')};
        // The pipe lies outside the limit's reach: it is not a regular file.
        (void)!::write(fds[1], report, 2);
        ::_exit(0);
    }
    ::close(fds[1]);
    char report[2] = {};
    const bool got = ::read(fds[0], report, 2) == 2;
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return {got && WIFEXITED(status) && WEXITSTATUS(status) == 0, report[0] == '1', report[1] == '1'};
}

qint64 largestFileIn(const QString& folder) {
    qint64 largest = 0;
    for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files)) largest = std::max(largest, f.size());
    return largest;
}

class FullDiskTest : public ::testing::Test {
protected:
    QString backupFile() const { return d.path(QStringLiteral("backups/data.wbak")); }
    QStringList besideBackup() const {
        return QDir(QFileInfo(backupFile()).absolutePath()).entryList(QDir::Files | QDir::Hidden);
    }
    DataSet d;
};

TEST_F(FullDiskTest, ABackupThatCannotBeWrittenFailsAndKeepsTheOlderOne) {
    ASSERT_TRUE(maintenance::createBackup(d.run.dataDir(), backupFile()).ok);
    const QByteArray older = readAll(backupFile());
    d.addCustomer(QStringLiteral("新客户"), QStringLiteral("科技园"));
    d.program.closeAllTables();
    const auto data = d.dataHashes();
    for (const qint64 limit : {qint64(4096), qint64(older.size() / 2), qint64(older.size() - 1)}) {
        SCOPED_TRACE("limit " + std::to_string(limit));
        const Outcome o = underLimit(limit, [&] {
            return std::pair{maintenance::createBackup(d.run.dataDir(), backupFile()).ok, false};
        });
        ASSERT_TRUE(o.ran);
        EXPECT_FALSE(o.ok);
        EXPECT_EQ(readAll(backupFile()), older);
        EXPECT_EQ(besideBackup(), QStringList{QStringLiteral("data.wbak")});
        EXPECT_EQ(d.dataHashes(), data);
    }
}

TEST_F(FullDiskTest, ARestoreThatCannotBeWrittenCompletesOrChangesNothing) {
    ASSERT_TRUE(maintenance::createBackup(d.run.dataDir(), backupFile()).ok);
    const auto inBackup = d.dataSetHashes();
    d.addCustomer(QStringLiteral("新客户"), QStringLiteral("科技园"));
    d.program.closeAllTables();
    const auto changed = d.dataHashes();
    const qint64 largest = largestFileIn(d.run.dataDir());
    const qint64 backupSize = QFileInfo(backupFile()).size();
    bool tightestFailed = false;
    for (const qint64 limit : {qint64(4096), largest / 2, largest - 1, backupSize - 1}) {
        SCOPED_TRACE("limit " + std::to_string(limit));
        const Outcome o = underLimit(limit, [&] {
            const maintenance::RestoreResult r = maintenance::restoreBackup(backupFile(), d.run.dataDir());
            return std::pair{r.ok, r.dataChanged};
        });
        ASSERT_TRUE(o.ran);
        EXPECT_FALSE(o.dataChanged);
        if (limit == 4096) tightestFailed = !o.ok;
        if (o.ok) {
            EXPECT_EQ(d.dataSetHashes(), inBackup);
            break;  // the data is the backup's now; a higher limit proves nothing more
        }
        EXPECT_EQ(d.dataHashes(), changed);
        EXPECT_TRUE(maintenance::stagingFoldersIn(d.run.dataDir()).isEmpty());
        EXPECT_TRUE(maintenance::safetyCopies(maintenance::safetyFolderFor(d.run.dataDir())).isEmpty());
    }
    EXPECT_TRUE(tightestFailed);
}

}  // namespace
