#include "platform/core/system.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>

#include <set>

#include <sys/statvfs.h>

namespace platform {

bool startProgram(const QString& program, const QStringList& arguments) {
    return QProcess::startDetached(program, arguments);
}

namespace {

bool runOpener(const QString& argument) {
    const QString opener = findExecutable(QStringLiteral("xdg-open"), executableSearchPath());
    if (opener.isEmpty()) return false;
    return startProgram(opener, {argument});
}

}  // namespace

bool openDocument(const QString& path) { return runOpener(QFileInfo(path).absoluteFilePath()); }

bool openAddress(const QString& address) { return !address.isEmpty() && runOpener(address); }

QString findExecutable(const QString& name, const QString& searchPath) {
    if (name.isEmpty() || name.contains(QLatin1Char('/'))) return {};
    for (const QString& folder : searchPath.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        const QFileInfo file(QDir(folder), name);
        if (file.isFile() && file.isExecutable()) return file.absoluteFilePath();
    }
    return {};
}

QString executableSearchPath() { return qEnvironmentVariable("PATH"); }

namespace {

// Octal escapes of the kernel's mount table: "\040" is a blank.
QString unescapeMountField(const QByteArray& field) {
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const QByteArray digits = field.mid(i + 1, 3);
            bool ok = true;
            for (char c : digits) ok = ok && c >= '0' && c <= '7';
            if (ok) {
                out.append(char(digits.toInt(nullptr, 8)));
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    return QString::fromUtf8(out);
}

}  // namespace

std::vector<MountEntry> parseMountTable(const QByteArray& text) {
    std::vector<MountEntry> out;
    for (const QByteArray& rawLine : text.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith('#')) continue;
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 3) continue;
        out.push_back(
            {unescapeMountField(fields[0]), unescapeMountField(fields[1]), unescapeMountField(fields[2])});
    }
    return out;
}

bool isLocalFileSystem(const QString& type) {
    static const std::set<QString> notLocal = {
        // kernel and memory file systems
        QStringLiteral("proc"),
        QStringLiteral("sysfs"),
        QStringLiteral("devtmpfs"),
        QStringLiteral("devpts"),
        QStringLiteral("tmpfs"),
        QStringLiteral("ramfs"),
        QStringLiteral("cgroup"),
        QStringLiteral("cgroup2"),
        QStringLiteral("securityfs"),
        QStringLiteral("pstore"),
        QStringLiteral("debugfs"),
        QStringLiteral("tracefs"),
        QStringLiteral("configfs"),
        QStringLiteral("fusectl"),
        QStringLiteral("mqueue"),
        QStringLiteral("hugetlbfs"),
        QStringLiteral("bpf"),
        QStringLiteral("binfmt_misc"),
        QStringLiteral("autofs"),
        QStringLiteral("rpc_pipefs"),
        QStringLiteral("efivarfs"),
        QStringLiteral("nsfs"),
        QStringLiteral("selinuxfs"),
        QStringLiteral("nfsd"),
        QStringLiteral("sockfs"),
        QStringLiteral("pipefs"),
        QStringLiteral("none"),
        // read-only images (snaps, live systems)
        QStringLiteral("squashfs"),
        QStringLiteral("erofs"),
        // network file systems
        QStringLiteral("nfs"),
        QStringLiteral("nfs4"),
        QStringLiteral("cifs"),
        QStringLiteral("smb3"),
        QStringLiteral("smbfs"),
        QStringLiteral("ncpfs"),
        QStringLiteral("afs"),
        QStringLiteral("ceph"),
        QStringLiteral("glusterfs"),
        QStringLiteral("9p"),
        QStringLiteral("davfs"),
        QStringLiteral("lustre"),
    };
    if (type.isEmpty() || notLocal.count(type)) return false;
    // FUSE: desktop helpers (gvfs, portals, lxcfs, snapfuse) and network
    // mounts (sshfs, rclone, s3fs ...) alike hold no local disk.
    if (type == QLatin1String("fuse") || type.startsWith(QLatin1String("fuse."))) return false;
    return true;
}

std::optional<DiskSpace> spaceAt(const QString& mountPoint) {
    struct statvfs fs {};
    if (::statvfs(QFile::encodeName(mountPoint).constData(), &fs) != 0) return std::nullopt;
    const auto block = std::int64_t(fs.f_frsize ? fs.f_frsize : fs.f_bsize);
    return DiskSpace{std::int64_t(fs.f_blocks) * block, std::int64_t(fs.f_bavail) * block};
}

std::vector<DiskInfo> disks(const std::vector<MountEntry>& mountTable,
                            const std::function<std::optional<DiskSpace>(const QString&)>& spaceOf) {
    std::vector<DiskInfo> out;
    std::set<QString> devices;
    for (const MountEntry& m : mountTable) {
        if (!isLocalFileSystem(m.type) || devices.count(m.device)) continue;
        const std::optional<DiskSpace> space = spaceOf(m.mountPoint);
        // A file system without blocks (an empty image, a stale mount) holds no files.
        if (!space || space->totalBytes <= 0) continue;
        devices.insert(m.device);
        out.push_back({m.mountPoint, m.device, space->totalBytes, space->freeBytes});
    }
    return out;
}

std::vector<DiskInfo> disksOrRootVolume(
    const std::vector<MountEntry>& mountTable,
    const std::function<std::optional<DiskSpace>(const QString&)>& spaceOf) {
    std::vector<DiskInfo> out = disks(mountTable, spaceOf);
    if (!out.empty()) return out;
    const QString root = QStringLiteral("/");
    QString name = root;
    for (const MountEntry& m : mountTable)
        if (m.mountPoint == root) name = m.device;  // the last mount at / is the one seen
    if (const auto space = spaceOf(root); space && space->totalBytes > 0)
        out.push_back({root, name, space->totalBytes, space->freeBytes});
    return out;
}

std::vector<DiskInfo> disks() {
    QFile table(QStringLiteral("/proc/self/mounts"));
    // No mount table to read: the system volume is still there to be reported.
    const QByteArray text = table.open(QIODevice::ReadOnly) ? table.readAll() : QByteArray();
    return disksOrRootVolume(parseMountTable(text), spaceAt);
}

QString osReleasePrettyName(const QByteArray& osRelease) {
    for (const QByteArray& rawLine : osRelease.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (!line.startsWith("PRETTY_NAME=")) continue;
        QByteArray value = line.mid(int(sizeof("PRETTY_NAME=") - 1));
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front()) {
            const char quote = value.front();
            value = value.mid(1, value.size() - 2);
            if (quote == '"') {
                // Shell double quotes: a backslash takes the next character as it is.
                QByteArray plain;
                for (qsizetype i = 0; i < value.size(); ++i) {
                    if (value[i] == '\\' && i + 1 < value.size()) ++i;
                    plain.append(value[i]);
                }
                value = plain;
            }
        }
        const QString name = QString::fromUtf8(value).trimmed();
        if (!name.isEmpty()) return name;
    }
    return QStringLiteral("Linux");
}

QByteArray readOsRelease() {
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        QFile f(QString::fromLatin1(path));
        if (f.open(QIODevice::ReadOnly)) return f.readAll();
    }
    return {};
}

QString osFamily() {
    const QString k = QSysInfo::kernelType();
    if (k == QLatin1String("linux")) return QStringLiteral("Linux");
    if (k == QLatin1String("winnt")) return QStringLiteral("Windows");
    if (k == QLatin1String("darwin")) return QStringLiteral("macOS");
    return k;
}

QString osDescription() {
    if (QSysInfo::kernelType() == QLatin1String("linux")) {
        const QByteArray release = readOsRelease();
        if (!release.isEmpty()) return osReleasePrettyName(release);
    }
    return QSysInfo::prettyProductName();
}

}  // namespace platform
