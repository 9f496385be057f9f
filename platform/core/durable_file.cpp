#include "platform/core/durable_file.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

// Longest name a folder entry may have on the file systems in use.
constexpr qsizetype kLongestName = 255;

// "folder/.name.XXXXXX": hidden, beside the target, so the rename stays on
// one file system. A name too long for the suffix gets a short one.
QByteArray temporaryPattern(const QString& target) {
    const QFileInfo info(target);
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    QByteArray name = "." + QFile::encodeName(info.fileName()) + ".XXXXXX";
    if (name.size() > kLongestName) name = QByteArrayLiteral(".dorvane.XXXXXX");
    return folder + '/' + name;
}

}  // namespace

QString systemErrorText(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

DurableFile::DurableFile(QString target) : target_(std::move(target)) {}

DurableFile::~DurableFile() { discard(); }

bool DurableFile::fail(const QString& path, int code) {
    error_ = QStringLiteral("%1: %2").arg(path, systemErrorText(code));
    return false;
}

bool DurableFile::open() {
    discard();
    error_.clear();
    if (QFileInfo(target_).fileName().isEmpty()) return fail(target_, EISDIR);
    QByteArray pattern = temporaryPattern(target_);
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);  // mode 0600
    if (fd < 0) return fail(target_, errno);
    fd_ = fd;
    temporary_ = pattern;
    return true;
}

bool DurableFile::write(QByteArrayView bytes) {
    if (fd_ < 0) return fail(target_, EBADF);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, std::size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(target_, errno);
        if (n == 0) return fail(target_, ENOSPC);  // a file that takes nothing more is full
        done += n;
    }
    return true;
}

QString DurableFile::temporaryPath() const { return QFile::decodeName(temporary_); }

bool DurableFile::commit() {
    if (fd_ < 0) return fail(target_, EBADF);
    // Every byte on disk before the name changes: after a power cut the
    // target holds the old content or the whole new one.
    if (::fsync(fd_) != 0) {
        const int code = errno;
        discard();
        return fail(target_, code);
    }
    const int closed = ::close(fd_);
    const int closeError = errno;
    fd_ = -1;
    if (closed != 0 && closeError != EINTR) {
        discard();
        return fail(target_, closeError);
    }
    const QByteArray target = QFile::encodeName(target_);
    if (::rename(temporary_.constData(), target.constData()) != 0) {
        const int code = errno;
        discard();
        return fail(target_, code);
    }
    temporary_.clear();
    // The new name on disk as well. The file is in place by now whatever
    // this answers, and nothing could undo the rename: the write counts as
    // done.
    syncFolder(QFileInfo(target_).absolutePath());
    return true;
}

void DurableFile::discard() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temporary_.isEmpty()) {
        ::unlink(temporary_.constData());
        temporary_.clear();
    }
}

bool writeFileDurably(const QString& target, QByteArrayView bytes, QString* error) {
    DurableFile file(target);
    if (file.open() && file.write(bytes) && file.commit()) return true;
    if (error) *error = file.error();
    return false;
}

bool syncFolder(const QString& folder) {
    const QByteArray path = QFile::encodeName(folder);
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = syncOpenFolder(fd);
    ::close(fd);
    return synced;
}

bool syncOpenFolder(int folderFd) { return folderFd >= 0 && ::fsync(folderFd) == 0; }

}  // namespace platform
