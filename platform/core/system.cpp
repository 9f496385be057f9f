#include "platform/core/system.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStorageInfo>
#include <QSysInfo>
#include <QUrl>

#include <sys/statvfs.h>

namespace platform {

bool startProgram(const QString& program, const QStringList& arguments) {
    return QProcess::startDetached(program, arguments);
}

bool openDocument(const QString& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

std::vector<DiskInfo> disks() {
    std::vector<DiskInfo> out;
    for (const QStorageInfo& s : QStorageInfo::mountedVolumes()) {
        if (!s.isValid() || !s.isReady()) continue;
        const QByteArray type = s.fileSystemType();
        if (type == "tmpfs" || type == "devtmpfs" || type == "proc" || type == "sysfs" ||
            type == "squashfs")
            continue;
        out.push_back({s.rootPath(), s.displayName(), s.bytesTotal(), s.bytesAvailable()});
    }
    // Where the mount table says nothing usable (a chroot, say), the system
    // volume is still there to be reported.
    if (out.empty()) {
        struct statvfs fs {};
        if (::statvfs("/", &fs) == 0) {
            const auto block = std::int64_t(fs.f_frsize);
            out.push_back({QStringLiteral("/"), QStringLiteral("/"), std::int64_t(fs.f_blocks) * block,
                           std::int64_t(fs.f_bavail) * block});
        }
    }
    return out;
}

QString osFamily() {
    const QString k = QSysInfo::kernelType();
    if (k == QLatin1String("linux")) return QStringLiteral("Linux");
    if (k == QLatin1String("winnt")) return QStringLiteral("Windows");
    if (k == QLatin1String("darwin")) return QStringLiteral("macOS");
    return k;
}

QString osDescription() { return QSysInfo::prettyProductName(); }

}  // namespace platform
