// Every file a backup, a restore or a safety copy gives its final name is on
// disk before the rename, and the folder of the new names is synced after
// it. This test program takes the place of the C library's syncs and
// renames (its own definitions come first for the program and the shared
// libraries alike), does the same system calls, and notes each with the
// path it reached.
#include "maintenance/backup.h"
#include "maintenance/data_files.h"
#include "maintenance/file_tools.h"
#include "maintenance/restore.h"
#include "maintenance/safety_copy.h"
#include "tests/maintenance/data_set.h"

#include <QDir>
#include <QFileInfo>

#include <climits>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

struct Event {
    enum Kind { Sync, Rename } kind;
    std::string path;  // the file synced, or the name renamed from
    std::string to;    // the name renamed to
};

std::mutex g_mutex;
std::vector<Event> g_events;
bool g_recording = false;

std::string pathOfFd(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[PATH_MAX];
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    return n < 0 ? std::string() : std::string(target, std::size_t(n));
}

std::string pathAt(int dirFd, const char* name) {
    if (name[0] == '/') return name;
    if (dirFd == AT_FDCWD) {
        char cwd[PATH_MAX];
        return std::string(::getcwd(cwd, sizeof cwd) ? cwd : "") + '/' + name;
    }
    return pathOfFd(dirFd) + '/' + name;
}

void note(Event e) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_recording) g_events.push_back(std::move(e));
}

}  // namespace

extern "C" int fsync(int fd) {
    note({Event::Sync, pathOfFd(fd), {}});
    return int(::syscall(SYS_fsync, fd));
}

extern "C" int fdatasync(int fd) {
    note({Event::Sync, pathOfFd(fd), {}});
    return int(::syscall(SYS_fdatasync, fd));
}

extern "C" int renameat(int fromDir, const char* from, int toDir, const char* to) noexcept {
    note({Event::Rename, pathAt(fromDir, from), pathAt(toDir, to)});
    return int(::syscall(SYS_renameat, fromDir, from, toDir, to));
}

extern "C" int rename(const char* from, const char* to) noexcept {
    note({Event::Rename, pathAt(AT_FDCWD, from), pathAt(AT_FDCWD, to)});
    return int(::syscall(SYS_renameat, AT_FDCWD, from, AT_FDCWD, to));
}

namespace {

using testsupport::DataSet;

std::string real(const QString& path) {
    char resolved[PATH_MAX];
    const QByteArray p = QFile::encodeName(QDir::cleanPath(path));
    return ::realpath(p.constData(), resolved) ? std::string(resolved) : p.toStdString();
}

class SyncOrderTest : public ::testing::Test {
protected:
    void record() {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_events.clear();
        g_recording = true;
    }
    std::vector<Event> recorded() {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_recording = false;
        return g_events;
    }
    // The index of the rename to `to`, or -1.
    static int renameTo(const std::vector<Event>& events, const std::string& to) {
        for (std::size_t i = 0; i < events.size(); ++i)
            if (events[i].kind == Event::Rename && events[i].to == to) return int(i);
        return -1;
    }
    // True when path was synced among events[from, to).
    static bool syncedBetween(const std::vector<Event>& events, const std::string& path, int from, int to) {
        for (int i = from; i < to; ++i)
            if (events[std::size_t(i)].kind == Event::Sync && events[std::size_t(i)].path == path)
                return true;
        return false;
    }
    static bool syncedAfter(const std::vector<Event>& events, const std::string& path, int after) {
        return syncedBetween(events, path, after + 1, int(events.size()));
    }

    DataSet d;
};

TEST_F(SyncOrderTest, ABackupIsOnDiskBeforeItTakesItsNameAndTheNameAfter) {
    const QString target = d.path(QStringLiteral("backups/data.wbak"));
    QDir().mkpath(QFileInfo(target).absolutePath());
    record();
    ASSERT_TRUE(maintenance::createBackup(d.run.dataDir(), target).ok);
    const std::vector<Event> events = recorded();
    const int at = renameTo(events, real(target));
    ASSERT_GE(at, 0);
    EXPECT_TRUE(syncedBetween(events, events[std::size_t(at)].path, 0, at)) << events[std::size_t(at)].path;
    EXPECT_TRUE(syncedAfter(events, real(QFileInfo(target).absolutePath()), at));
}

TEST_F(SyncOrderTest, EveryRestoredFileIsOnDiskBeforeItTakesItsName) {
    const QString backup = d.path(QStringLiteral("data.wbak"));
    ASSERT_TRUE(maintenance::createBackup(d.run.dataDir(), backup).ok);
    d.addCustomer(QStringLiteral("新客户"), QStringLiteral("科技园"));
    d.program.closeAllTables();
    record();
    const maintenance::RestoreResult r = maintenance::restoreBackup(backup, d.run.dataDir());
    const std::vector<Event> events = recorded();
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    ASSERT_EQ(r.restored.size(), maintenance::BackupFileList().size());

    const std::string data = real(d.run.dataDir());
    int last = -1;
    for (const QString& f : r.restored) {
        const int at = renameTo(events, data + '/' + f.toStdString());
        ASSERT_GE(at, 0) << f.toStdString();
        const std::string staged = events[std::size_t(at)].path;
        EXPECT_NE(staged.find("/.restore-"), std::string::npos) << staged;
        EXPECT_TRUE(syncedBetween(events, staged, 0, at)) << staged;
        last = std::max(last, at);
    }
    // The new names are on disk once the last one is given.
    EXPECT_TRUE(syncedAfter(events, data, last));

    // The safety copy likewise.
    const int copyAt = renameTo(events, real(r.safetyCopy));
    ASSERT_GE(copyAt, 0) << r.safetyCopy.toStdString();
    EXPECT_TRUE(syncedBetween(events, events[std::size_t(copyAt)].path, 0, copyAt));
    EXPECT_TRUE(syncedAfter(events, real(maintenance::safetyFolderFor(d.run.dataDir())), copyAt));
}

}  // namespace
