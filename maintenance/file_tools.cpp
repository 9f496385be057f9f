#include "maintenance/file_tools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace maintenance {

namespace fs = std::filesystem;

namespace {

fs::path toPath(const QString& path) { return fs::path(QFile::encodeName(path).toStdString()); }

QString describe(const std::error_code& ec) { return QString::fromLocal8Bit(ec.message().c_str()); }

QString describeErrno(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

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

// A folder that cannot be written cannot be emptied: give the owner write
// access to every folder of the tree first (links are not followed).
void makeFoldersWritable(const fs::path& root) {
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(root, ec))) return;
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code e2;
        if (it->is_directory(e2) && !it->is_symlink(e2))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, e2);
    }
}

}  // namespace

QString safetyFolderFor(const QString& dataDir) {
    return QDir::cleanPath(QFileInfo(dataDir).absoluteFilePath()) + QLatin1Char('/') +
           QLatin1String(kSafetyFolderName);
}

QStringList stagingFoldersIn(const QString& dataDir) {
    QStringList found;
    const QDir dir(dataDir);
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System))
        if (name.startsWith(QLatin1String(kStagingPrefix))) found << dir.filePath(name);
    return found;
}

bool MakeFolderPath(const QString& path) { return QDir().mkpath(path) && QFileInfo(path).isDir(); }

bool removeTree(const QString& path, QString* error) {
    const fs::path p = toPath(path);
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(p, ec);
    if (ec || !fs::exists(status)) return true;
    makeFoldersWritable(p);
    fs::remove_all(p, ec);
    if (!ec && !fs::exists(fs::symlink_status(p, ec))) return true;
    if (error) *error = QStringLiteral("%1: cannot be removed: %2").arg(path, describe(ec));
    return false;
}

bool syncFile(QFile& file) {
    if (!file.flush()) return false;
    return ::fsync(file.handle()) == 0;
}

void startWriteback(QFile& file) {
    if (!file.flush()) return;
    ::sync_file_range(file.handle(), 0, 0, SYNC_FILE_RANGE_WRITE);
}

bool renameReplacing(const QString& from, const QString& to, QString* error) {
    std::error_code ec;
    fs::rename(toPath(from), toPath(to), ec);
    if (!ec) return true;
    if (error) *error = QStringLiteral("%1: cannot be moved to %2: %3").arg(from, to, describe(ec));
    return false;
}

bool isPlainFile(const QString& path) {
    std::error_code ec;
    return fs::is_regular_file(fs::symlink_status(toPath(path), ec));
}

bool somethingAt(const QString& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(toPath(path), ec));
}

// --- Folders held by a handle ----------------------------------------------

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

Folder openOwnFolder(const Folder& parent, const QString& name, bool make, QString* error, bool* made) {
    const QByteArray n = nameOf(name);
    const QString shown = parent.filePath(name);
    if (made) *made = false;
    if (make) {
        if (::mkdirat(parent.fd(), n.constData(), 0700) == 0) {
            if (made) *made = true;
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
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString name = prefix;
        for (int i = 0; i < 12; ++i)
            name += QLatin1Char(kLetters[QRandomGenerator::system()->bounded(int(sizeof kLetters) - 1)]);
        if (::mkdirat(parent.fd(), nameOf(name).constData(), 0700) != 0) {
            if (errno == EEXIST) continue;
            setError(error, QStringLiteral("%1: no folder can be made there: %2")
                                .arg(parent.path(), describeErrno(errno)));
            return {};
        }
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

bool renameAt(const Folder& from, const QString& fromName, const Folder& to, const QString& toName,
              QString* error) {
    if (::renameat(from.fd(), nameOf(fromName).constData(), to.fd(), nameOf(toName).constData()) == 0)
        return true;
    setError(error, QStringLiteral("%1: cannot be moved to %2: %3")
                        .arg(from.filePath(fromName), to.filePath(toName), describeErrno(errno)));
    return false;
}

bool linkAt(const Folder& from, const QString& fromName, const Folder& to, const QString& toName) {
    return ::linkat(from.fd(), nameOf(fromName).constData(), to.fd(), nameOf(toName).constData(), 0) == 0;
}

bool removeTreeAt(const Folder& folder, const QString& name, QString* error) {
    int code = 0;
    if (removeEntryAt(folder.fd(), nameOf(name), &code)) return true;
    setError(error,
             QStringLiteral("%1: cannot be removed: %2").arg(folder.filePath(name), describeErrno(code)));
    return false;
}

void removeEmptyFolderAt(const Folder& folder, const QString& name) {
    ::unlinkat(folder.fd(), nameOf(name).constData(), AT_REMOVEDIR);
}

namespace {

// What is at name in folder, a link not followed; false when nothing is.
bool statAt(const Folder& folder, const QString& name, struct stat* st) {
    return ::fstatat(folder.fd(), nameOf(name).constData(), st, AT_SYMLINK_NOFOLLOW) == 0;
}

// Writes all size bytes; false with errno set (ENOSPC when the disk takes
// nothing more) when it cannot.
bool writeAll(int fd, const char* data, std::size_t size) {
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        done += std::size_t(n);
    }
    return true;
}

}  // namespace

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
    const int in = ::openat(from.fd(), nameOf(fromName).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0) {
        setError(error,
                 QStringLiteral("%1: cannot be read: %2").arg(from.filePath(fromName), describeErrno(errno)));
        return false;
    }
    const int out = createFileAt(to, toName, error);
    if (out < 0) {
        ::close(in);
        return false;
    }
    constexpr std::size_t kBlock = std::size_t(8) << 20;
    std::vector<char> buffer;
    bool kernelCopy = true;  // the kernel copies (or shares) the blocks itself where it can
    int code = 0;
    for (;;) {
        ssize_t n = -1;
        if (kernelCopy) {
            n = ::copy_file_range(in, nullptr, out, nullptr, kBlock, 0);
            if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL)) {
                kernelCopy = false;
                continue;
            }
        } else {
            if (buffer.empty()) buffer.resize(kBlock);
            n = ::read(in, buffer.data(), buffer.size());
            if (n > 0 && !writeAll(out, buffer.data(), std::size_t(n))) n = -1;
        }
        if (n < 0) {
            code = errno;
            break;
        }
        if (n == 0) break;
        if (afterBlock) afterBlock(qint64(n));
    }
    ::close(in);
    if (code == 0 && ::fsync(out) != 0) code = errno;
    if (::close(out) != 0 && code == 0) code = errno;
    if (code == 0) return true;
    ::unlinkat(to.fd(), nameOf(toName).constData(), 0);
    setError(error, QStringLiteral("%1: cannot be copied to %2: %3")
                        .arg(from.filePath(fromName), to.filePath(toName), describeErrno(code)));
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

void syncFolder(const Folder& folder) { platform::syncOpenFolder(folder.fd()); }

}  // namespace maintenance
