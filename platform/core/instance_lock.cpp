#include "platform/core/instance_lock.h"

#include "platform/core/private_folder.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {
QString g_override;
}

InstanceLock::InstanceLock(QString name, QString folder)
    : name_(std::move(name)), folder_(std::move(folder)) {}

InstanceLock::~InstanceLock() { release(); }

QString InstanceLock::defaultFolder() {
    if (!g_override.isEmpty()) return g_override;
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty()) return runtime;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Dorvane");
}

void InstanceLock::overrideDefaultFolder(const QString& folder) { g_override = folder; }

QString InstanceLock::path() const {
    return QDir::cleanPath(folder_ + QLatin1Char('/') + name_ + QStringLiteral(".lock"));
}

bool InstanceLock::acquire() {
    if (fd_ >= 0) return true;
    heldElsewhere_ = false;
    holder_.clear();
    error_.clear();
    if (!makePrivateFolder(folder_)) {
        error_ = QStringLiteral("%1: the folder cannot be made").arg(folder_);
        return false;
    }
    const QByteArray p = QFile::encodeName(path());
    for (int attempt = 0; attempt < 10; ++attempt) {
        bool made = true;
        int fd = ::open(p.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0 && errno == EEXIST) {
            made = false;
            fd = ::open(p.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        }
        if (fd < 0) {
            error_ = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            heldElsewhere_ = errno == EWOULDBLOCK;
            if (!heldElsewhere_) error_ = QString::fromLocal8Bit(std::strerror(errno));
            char note[128];
            const ssize_t n = ::pread(fd, note, sizeof note, 0);
            if (n > 0)
                holder_ = QString::fromLocal8Bit(note, int(n)).section(QLatin1Char(' '), 0, 0).trimmed();
            ::close(fd);
            return false;
        }
        // The file may have been removed by its last holder between the
        // open and the lock: then the lock is taken again on the one there.
        struct stat held {
        }, named{};
        if (::fstat(fd, &held) != 0 || ::lstat(p.constData(), &named) != 0 || held.st_ino != named.st_ino ||
            held.st_dev != named.st_dev) {
            ::close(fd);
            continue;
        }
        const QByteArray note =
            QByteArray(program_invocation_short_name) + ' ' + QByteArray::number(::getpid()) + '\n';
        if (::ftruncate(fd, 0) == 0) (void)!::pwrite(fd, note.constData(), std::size_t(note.size()), 0);
        fd_ = fd;
        madeFile_ = made;
        return true;
    }
    error_ = QStringLiteral("the lock file keeps being replaced");
    return false;
}

void InstanceLock::release() {
    if (fd_ < 0) return;
    // The holder's name goes with it: the file is left as an earlier end
    // left it (a holder that was killed leaves its name, read only while the
    // lock is held).
    (void)!::ftruncate(fd_, 0);
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
}

void InstanceLock::releaseAndRemove() {
    if (fd_ < 0) return;
    ::unlink(QFile::encodeName(path()).constData());
    release();
}

}  // namespace platform
