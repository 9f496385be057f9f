// dorvane-backup, run as the built program.
#include "maintenance/file_tools.h"
#include "maintenance/safety_copy.h"
#include "platform/core/command_line.h"
#include "platform/core/instance_lock.h"
#include "tests/maintenance/data_set.h"
#include "tests/support/cli_run.h"

#include <QProcess>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <unistd.h>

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

// Round trip: the data set's hashes are taken first, a backup is created and verified, the data is
// changed, and a restore must bring every hash back to the value taken at the start.
TEST_F(BackupCliTest, CreateVerifyRestore) {
    const auto before = d.dataSetHashes();
    CliRun r = backupCli({"create", d.run.dataDir(), file()});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty());
    // The create summary must report a file count of 21, and verify must list khb.edb by name.
    // Both checks depend on the fixture's data set.
    EXPECT_TRUE(r.out.contains(QStringLiteral("21 files"))) << r.out.toStdString();

    r = backupCli({"verify", file()});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("khb.edb"))) << r.out.toStdString();

    // A customer is added after the backup, so the restore has a real change to undo. The tables
    // are closed before the restore runs.
    d.addCustomer(QStringLiteral("新客户"), QStringLiteral("科技园"));
    d.program.closeAllTables();
    r = backupCli({"restore", file(), d.run.dataDir()});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(d.dataSetHashes(), before);
    // The restore must leave exactly one safety copy in the folder that safetyFolderFor derives
    // from the data folder, and its output must name that copy.
    const QStringList copies = maintenance::safetyCopies(maintenance::safetyFolderFor(d.run.dataDir()));
    ASSERT_EQ(copies.size(), 1);
    EXPECT_TRUE(r.out.contains(copies.first())) << r.out.toStdString();
}

// Deleting one data file must not stop create: it still exits 0 and writes the backup, but it
// names the missing file on standard error.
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
    // Takes the same ".dorvane" instance lock on the data folder that the program takes, so the
    // restore sees the folder as in use.
    platform::InstanceLock running(QStringLiteral(".dorvane"), d.run.dataDir());
    ASSERT_TRUE(running.acquire());
    const auto before = d.dataHashes();
    const CliRun r = backupCli({"restore", file(), d.run.dataDir()});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("running"))) << r.err.toStdString();
    // dataHashes is used here rather than dataSetHashes, so the check is that the refused restore
    // left the data files untouched.
    EXPECT_EQ(d.dataHashes(), before);
    // Once the lock is released, the same restore must succeed, which shows the lock alone caused
    // the refusal.
    running.release();
    EXPECT_EQ(backupCli({"restore", file(), d.run.dataDir()}).exitCode, 0);
}

TEST_F(BackupCliTest, FailuresExitWithTwoAndAMessage) {
    ASSERT_EQ(backupCli({"create", d.run.dataDir(), file()}).exitCode, 0);
    QByteArray damaged = testsupport::readAll(file());
    // Flips the lowest bit of the middle byte; a 1000-byte backup gets byte 500 changed. The size
    // stays the same, but the contents no longer match, and verify must report "checksum".
    damaged[damaged.size() / 2] = char(damaged[damaged.size() / 2] ^ 1);
    const QString bad = d.path(QStringLiteral("bad.wbak"));
    testsupport::writeAll(bad, damaged);
    const auto before = d.dataSetHashes();

    // usage: a command line wrong in itself, answered with the usage text.
    const struct {
        // Each case gives the arguments, a text expected on standard error, and whether the usage
        // text must follow. usage is true for command lines that are wrong in themselves and false
        // for failures on real files and folders.
        QStringList args;
        const char* says;
        bool usage;
    } cases[] = {
        {{}, "需要一个命令", true},
        {{"create"}, "create 需要数据文件夹和备份文件", true},
        {{"verify", file(), file()}, "verify 需要一个备份文件", true},
        {{"restore", file()}, "restore 需要备份文件和数据文件夹", true},
        {{"backup", d.run.dataDir(), file()}, "未知的命令：backup", true},
        {{"restore", "--force", file(), d.run.dataDir()}, "未知的选项：--force", true},
        {{"create", d.path(QStringLiteral("nowhere")), file()}, "no such folder", false},
        {{"verify", bad}, "checksum", false},
        {{"verify", d.path(QStringLiteral("absent.wbak"))}, "cannot be opened", false},
        {{"restore", bad, d.run.dataDir()}, "unchanged", false},
    };
    // Every failure must exit with 2 and prefix standard error with "dorvane-backup: ". The usage
    // text must appear exactly when the case expects it, and nothing may be written to standard
    // output.
    for (const auto& c : cases) {
        const CliRun r = backupCli(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.startsWith(QStringLiteral("dorvane-backup: "))) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r.err.toStdString();
        EXPECT_EQ(r.err.contains(QStringLiteral("用法：dorvane-backup create")), c.usage)
            << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    }
    // None of the cases may change the data set, including the restore from the damaged backup.
    EXPECT_EQ(d.dataSetHashes(), before);
}

TEST_F(BackupCliTest, HelpAndVersionAnswerOnStandardOutput) {
    const auto before = d.dataSetHashes();
    // programVersion yields a sized character buffer, which is turned into text from its data and
    // size. The expected standard output is the program name, that version, and one newline,
    // compared exactly.
    const QString version = QStringLiteral("dorvane-backup %1\n")
                                .arg(QString::fromUtf8(platform::programVersion().data(),
                                                       qsizetype(platform::programVersion().size())));
    // help is the expected answer. A flag is answered with exit 0 even when it follows a full
    // command, and with both flags given, help is the one answered.
    const struct {
        QStringList args;
        bool help;
    } cases[] = {
        {{"--help"}, true},
        {{"--version"}, false},
        {{"restore", file(), d.run.dataDir(), "--help"}, true},
        {{"create", d.run.dataDir(), file(), "--version"}, false},
        {{"--version", "--help"}, true},
    };
    for (const auto& c : cases) {
        const CliRun r = backupCli(c.args);
        EXPECT_EQ(r.exitCode, 0) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
        if (c.help) {
            EXPECT_TRUE(r.out.startsWith(QStringLiteral("用法：dorvane-backup create")))
                << r.out.toStdString();
            for (const char* word : {"verify", "restore", "safety", "退出码"})
                EXPECT_TRUE(r.out.contains(QString::fromUtf8(word))) << word;
        } else {
            EXPECT_EQ(r.out, version);
        }
    }
    // Nothing was backed up or restored on the way.
    EXPECT_FALSE(QFile::exists(file()));
    EXPECT_EQ(d.dataSetHashes(), before);
    EXPECT_TRUE(maintenance::safetyCopies(maintenance::safetyFolderFor(d.run.dataDir())).isEmpty());
}

// Holds the data folder's lock the way another program does: the lock file
// names the holder.
class ForeignHolder {
public:
    // The steps run in order and stop at the first failure: open or create the lock file with mode
    // 0600, take an exclusive non-blocking flock, empty the file, then write the note. locked_ is
    // true only if every step succeeded and the whole note was written.
    ForeignHolder(const QString& dataDir, const QByteArray& note) {
        QDir().mkpath(dataDir);
        fd_ = ::open(QFile::encodeName(dataDir + QStringLiteral("/.dorvane.lock")).constData(),
                     O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        locked_ = fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0 && ::ftruncate(fd_, 0) == 0 &&
                  ::write(fd_, note.constData(), std::size_t(note.size())) == note.size();
    }
    // Closing the descriptor drops the flock. Each loop iteration's holder therefore frees the
    // lock before the next one takes it.
    ~ForeignHolder() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool locked() const { return locked_; }

private:
    int fd_ = -1;
    bool locked_ = false;
};

// The refusal message follows the holder name written at the start of the lock file. An empty note
// is reported the same way as the program itself.
TEST_F(BackupCliTest, ALockThatCannotBeTakenIsNamedForWhatHoldsIt) {
    ASSERT_EQ(backupCli({"create", d.run.dataDir(), file()}).exitCode, 0);
    const struct {
        QByteArray note;
        const char* says;
    } cases[] = {
        {"dorvane-backup 4242\n", "another restore is running"},
        {"dorvane-import 4242\n", "an import is running"},
        {"dorvane 4242\n", "the program is running"},
        {"", "the program is running"},
    };
    const auto before = d.dataSetHashes();
    for (const auto& c : cases) {
        ForeignHolder holder(d.run.dataDir(), c.note);
        ASSERT_TRUE(holder.locked());
        const CliRun r = backupCli({"restore", file(), d.run.dataDir()});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.err.contains(QLatin1String(c.says))) << c.note.toStdString() << r.err.toStdString();
        EXPECT_EQ(d.dataSetHashes(), before);
    }
    // A lock file that cannot be opened (a link in its place) is told as such.
    QFile::remove(d.run.data(QStringLiteral(".dorvane.lock")));
    ASSERT_TRUE(
        QFile::link(d.path(QStringLiteral("elsewhere")), d.run.data(QStringLiteral(".dorvane.lock"))));
    const CliRun r = backupCli({"restore", file(), d.run.dataDir()});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("lock")) && r.err.contains(QStringLiteral("cannot be taken")))
        << r.err.toStdString();
    EXPECT_FALSE(r.err.contains(QStringLiteral("running"))) << r.err.toStdString();
}

// A restore refused because its backup is damaged must not leave behind a lock file that it
// created itself.
TEST_F(BackupCliTest, ARefusedRestoreLeavesNoLockFileItMade) {
    ASSERT_EQ(backupCli({"create", d.run.dataDir(), file()}).exitCode, 0);
    QByteArray damaged = testsupport::readAll(file());
    damaged[damaged.size() / 2] = char(damaged[damaged.size() / 2] ^ 1);
    const QString bad = d.path(QStringLiteral("bad.wbak"));
    testsupport::writeAll(bad, damaged);
    const QString lockFile = d.run.data(QStringLiteral(".dorvane.lock"));

    // Any existing lock file is removed first, so the check below sees only what the refused
    // restore made.
    QFile::remove(lockFile);
    const auto before = d.dataHashes();
    EXPECT_EQ(backupCli({"restore", bad, d.run.dataDir()}).exitCode, 2);
    EXPECT_EQ(d.dataHashes(), before);
    EXPECT_FALSE(QFileInfo::exists(lockFile));

    // Into a folder that was not there: neither the folder nor its lock stay.
    const QString fresh = d.path(QStringLiteral("fresh/data"));
    // The target folder does not exist yet. After the refusal, neither the folder nor a lock
    // inside it may remain.
    EXPECT_EQ(backupCli({"restore", bad, fresh}).exitCode, 2);
    EXPECT_FALSE(QFileInfo::exists(fresh));

    // A lock file that was there before stays, and a restore that goes
    // through keeps it too (the program makes it anyway).
    testsupport::writeAll(lockFile, QByteArray());
    EXPECT_EQ(backupCli({"restore", bad, d.run.dataDir()}).exitCode, 2);
    EXPECT_TRUE(QFileInfo::exists(lockFile));
    QFile::remove(lockFile);
    // With the lock file removed, a restore that succeeds must still leave one in place.
    EXPECT_EQ(backupCli({"restore", file(), d.run.dataDir()}).exitCode, 0);
    EXPECT_TRUE(QFileInfo::exists(lockFile));
}

TEST_F(BackupCliTest, AFullDiskIsToldAsSuch) {
    const QString small = d.path(QStringLiteral("small"));
    QDir().mkpath(small);
    const QByteArray at = QFile::encodeName(small);
    // Mounting needs privileges, so the test is skipped where it is refused. The 64 KiB tmpfs is
    // smaller than the data set.
    if (::mount("tmpfs", at.constData(), "tmpfs", 0, "size=64k,mode=0700") != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here: " << std::strerror(errno);
    // The destructor detaches the mount lazily when the test leaves scope, including after a
    // failed expectation.
    struct Unmount {
        QByteArray at;
        ~Unmount() { ::umount2(at.constData(), MNT_DETACH); }
    } unmount{at};
    // The data set is larger than the whole disk.
    const CliRun r = backupCli({"create", d.run.dataDir(), small + QStringLiteral("/data.wbak")});
    EXPECT_EQ(r.exitCode, 2);
    // The message must carry the system's own text for ENOSPC, not a generic unknown error.
    EXPECT_TRUE(r.err.contains(QString::fromLocal8Bit(std::strerror(ENOSPC)))) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains(QStringLiteral("Unknown error"))) << r.err.toStdString();
    // A create that failed must leave nothing on the small disk, hidden entries included.
    EXPECT_EQ(QDir(small).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

}  // namespace
