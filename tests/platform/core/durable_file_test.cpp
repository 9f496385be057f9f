// Files written whole or not at all: what a write leaves (content, owner-only
// mode, no temporary file), the order of syncs and renames, and what every
// kind of failure leaves and says, a full disk included.
#include "platform/core/durable_file.h"

#include "tests/support/file_calls.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <functional>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using platform::DurableFile;

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void put(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QStringList entries(const QString& folder) {
    QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

mode_t modeOf(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

// A block of bytes bigger than any buffer on the way.
QByteArray bigContent(qsizetype size) {
    QByteArray b(size, '\0');
    for (qsizetype i = 0; i < size; ++i) b[i] = char('a' + i % 26);
    return b;
}

class DurableFileTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

// What a write leaves, for a new file, a file replaced, a link in the
// target's place and a name too long for the usual temporary name.
struct WriteCase {
    const char* name;
    QString target;
    std::function<void(const QString& folder, const QString& target)> before;
};

TEST_F(DurableFileTest, AWriteLeavesTheNewBytesForTheOwnerAloneAndNothingElse) {
    const QString longName = QString(250, u'n');
    const std::vector<WriteCase> cases = {
        {"new file", QStringLiteral("新.txt"), [](const QString&, const QString&) {}},
        {"replaces a file others could read", QStringLiteral("old.txt"),
         [](const QString&, const QString& t) {
             put(t, "older content");
             ::chmod(QFile::encodeName(t).constData(), 0644);
         }},
        {"a link in its place", QStringLiteral("link.txt"),
         [](const QString& folder, const QString& t) {
             put(folder + QStringLiteral("/pointed.txt"), "pointed");
             QFile::link(folder + QStringLiteral("/pointed.txt"), t);
         }},
        {"a name at the longest a folder allows", longName, [](const QString&, const QString&) {}},
    };
    const QByteArray content = bigContent(3 << 20);
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString target = folder.filePath(c.target);
        c.before(folder.path(), target);
        QStringList expected = entries(folder.path());
        if (!expected.contains(c.target)) expected << c.target;
        expected.sort();

        DurableFile f(target);
        ASSERT_TRUE(f.open()) << f.error().toStdString();
        ASSERT_TRUE(f.write(content.first(1000)));
        ASSERT_TRUE(f.write(content.sliced(1000)));
        ASSERT_TRUE(f.commit()) << f.error().toStdString();
        EXPECT_EQ(readAll(target), content);
        EXPECT_FALSE(QFileInfo(target).isSymLink());
        EXPECT_EQ(modeOf(target), mode_t(0600));
        EXPECT_EQ(entries(folder.path()), expected);
        if (QFile::exists(folder.filePath(QStringLiteral("pointed.txt")))) {
            EXPECT_EQ(readAll(folder.filePath(QStringLiteral("pointed.txt"))), QByteArray("pointed"));
        }
    }
}

TEST_F(DurableFileTest, TheTemporaryFileIsBesideTheTargetAndOwnerOnlyWhileItIsWritten) {
    DurableFile f(path(QStringLiteral("out.csv")));
    ASSERT_TRUE(f.open());
    const QFileInfo temporary(f.temporaryPath());
    EXPECT_EQ(temporary.absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
    EXPECT_TRUE(temporary.fileName().startsWith(QLatin1Char('.')));
    EXPECT_TRUE(temporary.exists());
    EXPECT_EQ(modeOf(f.temporaryPath()), mode_t(0600));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("out.csv"))));
    // A library that writes the file by its name: its bytes are what commit() puts in place.
    put(f.temporaryPath(), "written by name");
    ASSERT_TRUE(f.commit());
    EXPECT_EQ(readAll(path(QStringLiteral("out.csv"))), QByteArray("written by name"));
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("out.csv")});
}

// The file is on disk under its temporary name before it takes the target's
// name, and the folder is synced after the rename, new or replacing.
TEST_F(DurableFileTest, TheFileIsSyncedBeforeTheRenameAndTheFolderAfterIt) {
    const QString target = path(QStringLiteral("khda.ini"));
    const QString folder = QFileInfo(dir.path()).canonicalFilePath();
    for (const char* round : {"new", "replacing"}) {
        SCOPED_TRACE(round);
        testsupport::FileCallLog log;
        QString error;
        ASSERT_TRUE(platform::writeFileDurably(target, "[jbxx]\r\n", &error)) << error.toStdString();
        const std::vector<testsupport::FileCall> calls = log.calls();
        EXPECT_TRUE(testsupport::syncedBeforeRenamedTo(calls, target));
        std::size_t renamed = calls.size();
        for (std::size_t i = 0; i < calls.size(); ++i)
            if (calls[i].kind == testsupport::FileCall::Rename) renamed = i;
        ASSERT_LT(renamed, calls.size());
        bool folderSynced = false;
        for (std::size_t i = renamed + 1; i < calls.size(); ++i)
            folderSynced |= calls[i].kind == testsupport::FileCall::Sync && calls[i].path == folder;
        EXPECT_TRUE(folderSynced) << "the folder is not synced after the rename";
    }
}

// Every failure leaves the target as it was and no temporary file, and says
// why in the system's words.
struct FailureCase {
    const char* name;
    QString target;                                     // inside the test folder
    std::function<void(const QString& target)> before;  // what is there first
    std::function<bool(DurableFile&)> steps;            // true when a step failed as expected
    int expectedErrno;                                  // 0: no error text expected
};

TEST_F(DurableFileTest, AFailureLeavesTheTargetAsItWasAndNoTemporaryFile) {
    const std::vector<FailureCase> cases = {
        {"the folder is missing", QStringLiteral("no/such/folder/x.ini"), [](const QString&) {},
         [](DurableFile& f) { return !f.open(); }, ENOENT},
        {"a folder with files in the target's place", QStringLiteral("taken"),
         [](const QString& t) {
             QDir().mkpath(t);
             put(t + QStringLiteral("/inside.txt"), "inside");
         },
         [](DurableFile& f) { return f.open() && f.write("new") && !f.commit(); }, EISDIR},
        {"given up after writing", QStringLiteral("kept.txt"), [](const QString& t) { put(t, "older"); },
         [](DurableFile& f) {
             const bool wrote = f.open() && f.write("newer");
             f.discard();
             return wrote && !f.isOpen();
         },
         0},
        {"dropped without a commit", QStringLiteral("dropped.txt"), [](const QString& t) { put(t, "older"); },
         [](DurableFile& f) { return f.open() && f.write("newer"); }, 0},
        {"a write before open", QStringLiteral("unopened.txt"), [](const QString& t) { put(t, "older"); },
         [](DurableFile& f) { return !f.write("newer") && !f.commit(); }, EBADF},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString target = folder.filePath(c.target);
        c.before(target);
        const QStringList before = entries(folder.path());
        const QByteArray older = QFileInfo(target).isFile() ? readAll(target) : QByteArray();
        QString error;
        {
            DurableFile f(target);
            EXPECT_TRUE(c.steps(f));
            error = f.error();
        }
        EXPECT_EQ(entries(folder.path()), before);
        if (QFileInfo(target).isFile()) {
            EXPECT_EQ(readAll(target), older);
        }
        if (c.expectedErrno != 0) {
            EXPECT_TRUE(error.startsWith(target)) << error.toStdString();
            EXPECT_TRUE(error.contains(platform::systemErrorText(c.expectedErrno))) << error.toStdString();
        }
    }
}

// Runs step in a child process and hands back the line it reports.
QByteArray inChild(const std::function<QByteArray()>& step) {
    int fds[2];
    if (::pipe(fds) != 0) return "no pipe";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        const QByteArray report = step();
        (void)!::write(fds[1], report.constData(), std::size_t(report.size()));
        ::_exit(0);
    }
    ::close(fds[1]);
    QByteArray report;
    char buf[512];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) report.append(buf, n);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the child did not finish";
    return report;
}

// Writes 1 MB over an older file where it cannot fit, and reports what was
// left: "ok" or what is wrong, then the error text on a line of its own.
QByteArray writeWhereItCannotFit(const QString& folder) {
    const QString target = folder + QStringLiteral("/khb.xls");
    {
        QFile older(target);
        if (!older.open(QIODevice::WriteOnly) || older.write("older") != 5)
            return "cannot make the older file";
    }
    QString error;
    if (platform::writeFileDurably(target, bigContent(1 << 20), &error)) return "the write succeeded";
    QByteArray verdict = "ok";
    if (readAll(target) != "older") verdict = "the older file changed";
    if (entries(folder) != QStringList{QStringLiteral("khb.xls")})
        verdict = "left behind: " + entries(folder).join(u' ').toUtf8();
    return verdict + '\n' + error.toUtf8();
}

// A file-size limit stands in for a full disk everywhere (SIGXFSZ ignored,
// so the write fails with EFBIG); the message is the system's own.
TEST_F(DurableFileTest, AFileTooLargeForItsLimitIsRefusedWithTheSystemsReason) {
    const QByteArray report = inChild([&] {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 64 * 1024;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        return writeWhereItCannotFit(dir.path());
    });
    const QList<QByteArray> lines = report.split('\n');
    ASSERT_EQ(lines.size(), 2) << report.toStdString();
    EXPECT_EQ(lines[0], "ok");
    EXPECT_TRUE(QString::fromUtf8(lines[1]).contains(platform::systemErrorText(EFBIG)))
        << report.toStdString();
    EXPECT_FALSE(QString::fromUtf8(lines[1]).contains(QStringLiteral("Unknown error")));
}

// A disk that is really full: a 64 KB memory file system mounted in a mount
// namespace of the child's own (as root, or in a user namespace of its own
// where the system allows one).
TEST_F(DurableFileTest, AFullDiskIsToldAsAFullDisk) {
    const QString mountPoint = path(QStringLiteral("small"));
    ASSERT_TRUE(QDir().mkpath(mountPoint));
    const QByteArray report = inChild([&]() -> QByteArray {
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        if (uid == 0) {
            if (::unshare(CLONE_NEWNS) != 0) return "unavailable: no mount namespace";
        } else {
            if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return "unavailable: no user namespace";
            const auto writeFile = [](const char* file, const QByteArray& text) {
                const int fd = ::open(file, O_WRONLY | O_CLOEXEC);
                const bool ok =
                    fd >= 0 && ::write(fd, text.constData(), std::size_t(text.size())) == text.size();
                if (fd >= 0) ::close(fd);
                return ok;
            };
            if (!writeFile("/proc/self/setgroups", "deny") ||
                !writeFile("/proc/self/uid_map",
                           QByteArray::number(uid) + ' ' + QByteArray::number(uid) + " 1") ||
                !writeFile("/proc/self/gid_map",
                           QByteArray::number(gid) + ' ' + QByteArray::number(gid) + " 1"))
                return "unavailable: cannot map the user";
        }
        // Nothing mounted here reaches the test's own namespace.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return "unavailable: mounts shared";
        if (::mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs", 0, "size=64k,mode=0700") !=
            0)
            return "unavailable: cannot mount a memory file system";
        return writeWhereItCannotFit(mountPoint);
    });
    if (report.startsWith("unavailable")) GTEST_SKIP() << report.toStdString();
    const QList<QByteArray> lines = report.split('\n');
    ASSERT_EQ(lines.size(), 2) << report.toStdString();
    EXPECT_EQ(lines[0], "ok");
    EXPECT_TRUE(QString::fromUtf8(lines[1]).contains(platform::systemErrorText(ENOSPC)))
        << report.toStdString();
    EXPECT_TRUE(entries(mountPoint).isEmpty());  // the test's own view never saw the mount
}

TEST_F(DurableFileTest, FolderSyncAnswersWhetherItReachedTheFolder) {
    EXPECT_TRUE(platform::syncFolder(dir.path()));
    EXPECT_FALSE(platform::syncFolder(path(QStringLiteral("missing"))));
    EXPECT_FALSE(platform::syncOpenFolder(-1));
}

}  // namespace
