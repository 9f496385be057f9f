#include "platform/core/folder.h"

#include "platform/core/durable_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

DurableStepHook& stepHook() {
    static DurableStepHook hook;
    return hook;
}

QString describeErrno(int code) { return systemErrorText(code); }

QByteArray nameOf(const QString& name) { return QFile::encodeName(name); }

void setError(QString* error, const QString& text) {
    if (error) *error = text;
}

// Removes the entry name in the folder dirFd, emptying a folder first.
// Folders are opened without following links; a folder that cannot be
// written is given write access first (it is one of ours).
bool removeEntryAt(int dirFd, const QByteArray& name, int* code) {
    struct stat st {};
    if (::fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return true;
        *code = errno;
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        if (::unlinkat(dirFd, name.constData(), 0) == 0 || errno == ENOENT) return true;
        *code = errno;
        return false;
    }
    const int fd = ::openat(dirFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        *code = errno;
        return false;
    }
    ::fchmod(fd, (st.st_mode & 07777) | S_IRWXU);
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        *code = errno;
        ::close(fd);
        return false;
    }
    std::vector<QByteArray> names;
    while (const dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        names.emplace_back(e->d_name);
    }
    bool all = true;
    for (const QByteArray& n : names) all = removeEntryAt(::dirfd(dir), n, code) && all;
    ::closedir(dir);
    if (!all) return false;
    if (::unlinkat(dirFd, name.constData(), AT_REMOVEDIR) == 0 || errno == ENOENT) return true;
    *code = errno;
    return false;
}

// What is at name in folder, a link not followed; false when nothing is.
bool statAt(const Folder& folder, const QString& name, struct stat* st) {
    return ::fstatat(folder.fd(), nameOf(name).constData(), st, AT_SYMLINK_NOFOLLOW) == 0;
}

// Writes all size bytes; false with errno set (ENOSPC when the disk takes
// nothing more) when it cannot.
bool writeAll(int fd, const char* data, std::size_t size) {
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        done += std::size_t(n);
    }
    return true;
}

QString randomName(const QString& prefix) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString name = prefix;
    for (int i = 0; i < 12; ++i)
        name += QLatin1Char(kLetters[QRandomGenerator::system()->bounded(int(sizeof kLetters) - 1)]);
    return name;
}

}  // namespace

void setDurableStepHook(DurableStepHook hook) { stepHook() = std::move(hook); }

void durableStep(const QString& step) {
    if (stepHook()) stepHook()(step);
}

Folder::~Folder() {
    if (fd_ >= 0) ::close(fd_);
}

Folder::Folder(Folder&& other) noexcept : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

Folder& Folder::operator=(Folder&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

QString Folder::handlePath(const QString& name) const {
    return QStringLiteral("/proc/self/fd/%1/").arg(fd_) + name;
}

Folder openFolder(const QString& path, QString* error) {
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const int fd = ::open(nameOf(clean).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        setError(error,
                 QStringLiteral("%1: cannot be opened as a folder: %2").arg(clean, describeErrno(errno)));
        return {};
    }
    return Folder(fd, clean);
}

Folder openFolderAt(const Folder& parent, const QString& name, QString* error) {
    const int fd =
        ::openat(parent.fd(), nameOf(name).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        setError(error, QStringLiteral("%1: cannot be opened as a folder: %2")
                            .arg(parent.filePath(name), describeErrno(errno)));
        return {};
    }
    return Folder(fd, parent.filePath(name));
}

Folder openOwnFolder(const Folder& parent, const QString& name, bool make, QString* error, bool* made) {
    const QByteArray n = nameOf(name);
    const QString shown = parent.filePath(name);
    if (made) *made = false;
    if (make) {
        if (::mkdirat(parent.fd(), n.constData(), 0700) == 0) {
            if (made) *made = true;
            durableStep(QStringLiteral("mkdir ") + shown);
        } else if (errno != EEXIST) {
            setError(error,
                     QStringLiteral("%1: the folder cannot be made: %2").arg(shown, describeErrno(errno)));
            return {};
        }
    }
    const int fd = ::openat(parent.fd(), n.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int code = errno;
        struct stat st {};
        const bool link =
            ::fstatat(parent.fd(), n.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
        setError(
            error,
            link ? QStringLiteral("%1: is a symbolic link, not a folder of its own").arg(shown)
                 : QStringLiteral("%1: cannot be opened as a folder: %2").arg(shown, describeErrno(code)));
        return {};
    }
    Folder folder(fd, shown);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) {
        setError(error, QStringLiteral("%1: is not a folder").arg(shown));
        return {};
    }
    if (st.st_uid != ::geteuid()) {
        setError(error, QStringLiteral("%1: belongs to another account").arg(shown));
        return {};
    }
    if ((st.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0) {
        setError(error,
                 QStringLiteral("%1: cannot be made the owner's alone: %2").arg(shown, describeErrno(errno)));
        return {};
    }
    return folder;
}

Folder makeFreshFolder(const Folder& parent, const QString& prefix, QString* error) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = randomName(prefix);
        if (::mkdirat(parent.fd(), nameOf(name).constData(), 0700) != 0) {
            if (errno == EEXIST) continue;
            setError(error, QStringLiteral("%1: no folder can be made there: %2")
                                .arg(parent.path(), describeErrno(errno)));
            return {};
        }
        durableStep(QStringLiteral("mkdir ") + parent.filePath(name));
        return openOwnFolder(parent, name, false, error);
    }
    setError(error, QStringLiteral("%1: no folder of a new name can be made there").arg(parent.path()));
    return {};
}

int createFileAt(const Folder& folder, const QString& name, QString* error) {
    const int fd = ::openat(folder.fd(), nameOf(name).constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        setError(
            error,
            QStringLiteral("%1: cannot be written: %2").arg(folder.filePath(name), describeErrno(errno)));
    return fd;
}

int openPlainFileAt(const Folder& folder, const QString& name, qint64* size, QString* error) {
    const int fd =
        ::openat(folder.fd(), nameOf(name).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        setError(
            error,
            errno == ELOOP
                ? QStringLiteral("%1: is a symbolic link, not a plain file").arg(folder.filePath(name))
                : QStringLiteral("%1: cannot be read: %2").arg(folder.filePath(name), describeErrno(errno)));
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        setError(error, QStringLiteral("%1: is not a plain file").arg(folder.filePath(name)));
        return -1;
    }
    // Reads of a plain file wait for the disk as they always do.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (size) *size = qint64(st.st_size);
    return fd;
}

bool readFileAt(const Folder& folder, const QString& name, qint64 maxBytes, QByteArray* bytes,
                QString* error) {
    qint64 size = 0;
    const int fd = openPlainFileAt(folder, name, &size, error);
    if (fd < 0) return false;
    if (size > maxBytes) {
        ::close(fd);
        setError(error, QStringLiteral("%1: has %2 bytes, more than the %3 it may have")
                            .arg(folder.filePath(name))
                            .arg(size)
                            .arg(maxBytes));
        return false;
    }
    // One byte more than the bound tells a file that grew meanwhile.
    QByteArray read(qsizetype(maxBytes + 1), Qt::Uninitialized);
    qint64 got = 0;
    while (got < read.size()) {
        const ssize_t n = ::read(fd, read.data() + got, std::size_t(read.size() - got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int code = errno;
            ::close(fd);
            setError(
                error,
                QStringLiteral("%1: cannot be read: %2").arg(folder.filePath(name), describeErrno(code)));
            return false;
        }
        if (n == 0) break;
        got += n;
    }
    ::close(fd);
    if (got > maxBytes) {
        setError(error, QStringLiteral("%1: grew past the %2 bytes it may have while it was read")
                            .arg(folder.filePath(name))
                            .arg(maxBytes));
        return false;
    }
    read.truncate(qsizetype(got));
    *bytes = read;
    return true;
}

bool syncFileDescriptor(int fd) {
    if (::fsync(fd) != 0) return false;
    durableStep(QStringLiteral("fsync"));
    return true;
}

bool writeFileAt(const Folder& folder, const QString& name, const QByteArray& bytes, QString* error) {
    QString made;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        made = randomName(QLatin1Char('.') + name + QLatin1Char('-'));
        fd = ::openat(folder.fd(), nameOf(made).constData(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        setError(
            error,
            QStringLiteral("%1: cannot be written: %2").arg(folder.filePath(name), describeErrno(errno)));
        return false;
    }
    const bool written = writeAll(fd, bytes.constData(), std::size_t(bytes.size())) && syncFileDescriptor(fd);
    int code = written ? 0 : errno;
    if (::close(fd) != 0 && code == 0) code = errno;
    if (code == 0 &&
        ::renameat(folder.fd(), nameOf(made).constData(), folder.fd(), nameOf(name).constData()) != 0)
        code = errno;
    if (code != 0) {
        ::unlinkat(folder.fd(), nameOf(made).constData(), 0);
        setError(error,
                 QStringLiteral("%1: cannot be written: %2").arg(folder.filePath(name), describeErrno(code)));
        return false;
    }
    durableStep(QStringLiteral("rename ") + folder.filePath(name));
    if (!syncFolder(folder)) {
        setError(
            error,
            QStringLiteral("%1: cannot be put on disk: %2").arg(folder.filePath(name), describeErrno(errno)));
        return false;
    }
    return true;
}

bool renameAt(const Folder& from, const QString& fromName, const Folder& to, const QString& toName,
              QString* error) {
    if (::renameat(from.fd(), nameOf(fromName).constData(), to.fd(), nameOf(toName).constData()) == 0) {
        durableStep(QStringLiteral("rename %1 -> %2").arg(from.filePath(fromName), to.filePath(toName)));
        return true;
    }
    setError(error, QStringLiteral("%1: cannot be moved to %2: %3")
                        .arg(from.filePath(fromName), to.filePath(toName), describeErrno(errno)));
    return false;
}

bool linkAt(const Folder& from, const QString& fromName, const Folder& to, const QString& toName) {
    if (::linkat(from.fd(), nameOf(fromName).constData(), to.fd(), nameOf(toName).constData(), 0) != 0)
        return false;
    durableStep(QStringLiteral("link %1 -> %2").arg(from.filePath(fromName), to.filePath(toName)));
    return true;
}

bool removeTreeAt(const Folder& folder, const QString& name, QString* error) {
    int code = 0;
    if (removeEntryAt(folder.fd(), nameOf(name), &code)) {
        durableStep(QStringLiteral("remove ") + folder.filePath(name));
        return true;
    }
    setError(error,
             QStringLiteral("%1: cannot be removed: %2").arg(folder.filePath(name), describeErrno(code)));
    return false;
}

void removeEmptyFolderAt(const Folder& folder, const QString& name) {
    if (::unlinkat(folder.fd(), nameOf(name).constData(), AT_REMOVEDIR) == 0)
        durableStep(QStringLiteral("remove ") + folder.filePath(name));
}

bool isPlainFileAt(const Folder& folder, const QString& name) {
    struct stat st {};
    return statAt(folder, name, &st) && S_ISREG(st.st_mode);
}

bool somethingAt(const Folder& folder, const QString& name) {
    struct stat st {};
    return statAt(folder, name, &st);
}

bool isFolderAt(const Folder& folder, const QString& name) {
    struct stat st {};
    return statAt(folder, name, &st) && S_ISDIR(st.st_mode);
}

qint64 sizeAt(const Folder& folder, const QString& name) {
    struct stat st {};
    return statAt(folder, name, &st) ? qint64(st.st_size) : 0;
}

bool copyFileAt(const Folder& from, const QString& fromName, const Folder& to, const QString& toName,
                QString* error, const std::function<void(qint64)>& afterBlock) {
    qint64 size = 0;
    const int in = openPlainFileAt(from, fromName, &size, error);
    if (in < 0) return false;
    const bool copied = copyOpenFile(in, size, from.filePath(fromName), to, toName, error, afterBlock);
    ::close(in);
    return copied;
}

bool copyOpenFile(int in, qint64 size, const QString& shownFrom, const Folder& to, const QString& toName,
                  QString* error, const std::function<void(qint64)>& afterBlock) {
    const int out = createFileAt(to, toName, error);
    if (out < 0) return false;
    constexpr qint64 kBlock = qint64(8) << 20;
    std::vector<char> buffer;
    bool kernelCopy = true;  // the kernel copies (or shares) the blocks itself where it can
    int code = 0;
    bool grew = false;
    // The size told is copied, and no more: a byte past it is a file that
    // grew while it was copied.
    loff_t at = 0;
    for (qint64 left = size + 1; left > 0;) {
        const std::size_t want = std::size_t(std::min(left, kBlock));
        ssize_t n = -1;
        if (kernelCopy) {
            n = ::copy_file_range(in, &at, out, nullptr, want, 0);
            if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL)) {
                kernelCopy = false;
                continue;
            }
        } else {
            if (buffer.empty()) buffer.resize(std::size_t(kBlock));
            n = ::pread(in, buffer.data(), want, at);
            if (n > 0 && !writeAll(out, buffer.data(), std::size_t(n))) n = -1;
            if (n > 0) at += n;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            code = errno;
            break;
        }
        if (n == 0) break;
        left -= n;
        if (left == 0) {
            grew = true;
            break;
        }
        if (afterBlock) afterBlock(qint64(n));
    }
    if (code == 0 && !grew && !syncFileDescriptor(out)) code = errno;
    if (::close(out) != 0 && code == 0) code = errno;
    if (code == 0 && !grew) return true;
    ::unlinkat(to.fd(), nameOf(toName).constData(), 0);
    if (grew)
        setError(
            error,
            QStringLiteral("%1: grew past the %2 bytes it had while it was copied").arg(shownFrom).arg(size));
    else
        setError(error, QStringLiteral("%1: cannot be copied to %2: %3")
                            .arg(shownFrom, to.filePath(toName), describeErrno(code)));
    return false;
}

QStringList namesIn(const Folder& folder) {
    QStringList names;
    const int fd = ::openat(folder.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return names;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return names;
    }
    while (const dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        names << QFile::decodeName(e->d_name);
    }
    ::closedir(dir);
    return names;
}

bool syncFolder(const Folder& folder) {
    if (!syncOpenFolder(folder.fd())) return false;
    durableStep(QStringLiteral("fsync ") + folder.path());
    return true;
}

}  // namespace platform
