#include "platform/core/instance_lock.h"

#include "platform/core/private_folder.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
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
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Dorvane");
}

void InstanceLock::overrideDefaultFolder(const QString& folder) { g_override = folder; }

QString InstanceLock::path() const {
    return QDir::cleanPath(folder_ + QLatin1Char('/') + name_ + QStringLiteral(".lock"));
}

bool InstanceLock::acquire() {
    if (fd_ >= 0) return true;
    heldElsewhere_ = false;
    if (!makePrivateFolder(folder_)) return false;
    const QByteArray p = QFile::encodeName(path());
    const int fd = ::open(p.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        heldElsewhere_ = errno == EWOULDBLOCK;
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

void InstanceLock::release() {
    if (fd_ < 0) return;
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
}

}  // namespace platform
