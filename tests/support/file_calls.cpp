#include "tests/support/file_calls.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <mutex>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace testsupport {

namespace {

std::mutex g_mutex;
std::vector<FileCall>* g_calls = nullptr;  // the live log's calls, or none

// The file a descriptor is open on, as the system names it.
QString pathOf(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    if (n <= 0) return {};
    return QFile::decodeName(QByteArray(target, int(n)));
}

// A rename's path as a full path with the folder as the system names it
// (the file itself may be gone or not there yet).
QString fullPath(int dirFd, const char* path) {
    QString p = QFile::decodeName(path);
    if (!QDir::isAbsolutePath(p)) {
        const QString base = dirFd == AT_FDCWD ? QDir::currentPath() : pathOf(dirFd);
        p = base + QLatin1Char('/') + p;
    }
    const QFileInfo info(p);
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return (folder.isEmpty() ? info.absolutePath() : folder) + QLatin1Char('/') + info.fileName();
}

void noteSync(int fd) {
    const int saved = errno;
    {
        std::lock_guard lock(g_mutex);
        if (g_calls) g_calls->push_back({FileCall::Sync, pathOf(fd), {}});
    }
    errno = saved;
}

void noteRename(int fromDir, const char* from, int toDir, const char* to) {
    const int saved = errno;
    {
        std::lock_guard lock(g_mutex);
        if (g_calls) g_calls->push_back({FileCall::Rename, fullPath(fromDir, from), fullPath(toDir, to)});
    }
    errno = saved;
}

int renameFile(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) {
    const long done = ::syscall(SYS_renameat2, fromDir, from, toDir, to, flags);
    if (done == -1 && errno == ENOSYS && flags == 0)
        return int(::syscall(SYS_renameat, fromDir, from, toDir, to));
    return int(done);
}

}  // namespace

FileCallLog::FileCallLog() {
    std::lock_guard lock(g_mutex);
    g_calls = new std::vector<FileCall>;
}

FileCallLog::~FileCallLog() {
    std::lock_guard lock(g_mutex);
    delete g_calls;
    g_calls = nullptr;
}

std::vector<FileCall> FileCallLog::calls() const {
    std::lock_guard lock(g_mutex);
    return g_calls ? *g_calls : std::vector<FileCall>{};
}

::testing::AssertionResult syncedBeforeRenamedTo(const std::vector<FileCall>& calls, const QString& target) {
    const QString wanted = fullPath(AT_FDCWD, QFile::encodeName(target).constData());
    for (std::size_t r = calls.size(); r-- > 0;) {
        const FileCall& rename = calls[r];
        if (rename.kind != FileCall::Rename || rename.to != wanted) continue;
        // Back from the rename to the one that gave the file its name.
        for (std::size_t s = r; s-- > 0;) {
            const FileCall& c = calls[s];
            if (c.kind == FileCall::Sync && c.path == rename.path) return ::testing::AssertionSuccess();
            if (c.kind == FileCall::Rename && c.to == rename.path) break;
        }
        return ::testing::AssertionFailure() << qPrintable(rename.path) << " was renamed to "
                                             << qPrintable(wanted) << " without a sync before";
    }
    return ::testing::AssertionFailure() << "nothing was renamed to " << qPrintable(wanted);
}

}  // namespace testsupport

// The C library's calls, noted on the way.

extern "C" int fsync(int fd) {
    testsupport::noteSync(fd);
    return int(::syscall(SYS_fsync, fd));
}

extern "C" int fdatasync(int fd) {
    testsupport::noteSync(fd);
    return int(::syscall(SYS_fdatasync, fd));
}

extern "C" int renameat2(int fromDir, const char* from, int toDir, const char* to,
                         unsigned int flags) noexcept {
    testsupport::noteRename(fromDir, from, toDir, to);
    return testsupport::renameFile(fromDir, from, toDir, to, flags);
}

extern "C" int renameat(int fromDir, const char* from, int toDir, const char* to) noexcept {
    testsupport::noteRename(fromDir, from, toDir, to);
    return testsupport::renameFile(fromDir, from, toDir, to, 0);
}

extern "C" int rename(const char* from, const char* to) noexcept {
    testsupport::noteRename(AT_FDCWD, from, AT_FDCWD, to);
    return testsupport::renameFile(AT_FDCWD, from, AT_FDCWD, to, 0);
}
