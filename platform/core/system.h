#pragma once
// Small facts and actions of the operating system.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace platform {

// Starts a program detached from this one. False when it could not start.
bool startProgram(const QString& program, const QStringList& arguments = {});
// Opens a document with the program the desktop associates with it
// (xdg-open). False when there is no such opener or it could not start.
bool openDocument(const QString& path);
// Opens an address (https://..., mailto:...) the same way.
bool openAddress(const QString& address);

// The full path of the first executable file called name in the folders of
// searchPath (colon-separated, as $PATH); empty when there is none.
QString findExecutable(const QString& name, const QString& searchPath);
// The process's own $PATH.
QString executableSearchPath();

// One line of a mount table (/proc/self/mounts, fstab format), octal escapes
// such as \040 for a blank already decoded.
struct MountEntry {
    QString device;
    QString mountPoint;
    QString type;
};
std::vector<MountEntry> parseMountTable(const QByteArray& text);
// Whether a file system of this type keeps files on a local disk: false for
// kernel pseudo file systems (proc, tmpfs, cgroup ...), read-only images
// (squashfs) and network file systems (nfs, cifs, sshfs ...).
bool isLocalFileSystem(const QString& type);

struct DiskSpace {
    std::int64_t totalBytes = 0;
    std::int64_t freeBytes = 0;  // available to ordinary users, as df shows it
};
// statvfs of a mount point; nothing when it cannot be asked.
std::optional<DiskSpace> spaceAt(const QString& mountPoint);

struct DiskInfo {
    QString root;  // mount point
    QString name;  // device
    std::int64_t totalBytes = 0;
    std::int64_t freeBytes = 0;
};
// The local disks of a mount table: each device once (its first mount point),
// pseudo and network file systems left out, mount points that cannot be
// asked left out.
std::vector<DiskInfo> disks(const std::vector<MountEntry>& mountTable,
                            const std::function<std::optional<DiskSpace>(const QString&)>& spaceOf);
// The local disks of a mount table; where it names none (a chroot whose
// table holds only /proc, a container on an overlay), the volume that holds
// the root folder, named by the device mounted at / when the table has one.
// Empty only when the root folder cannot be asked either.
std::vector<DiskInfo> disksOrRootVolume(
    const std::vector<MountEntry>& mountTable,
    const std::function<std::optional<DiskSpace>(const QString&)>& spaceOf);
// The local disks of this system. Where the mount table names no local disk
// or cannot be read (a chroot without /proc, say), the system volume is still
// reported.
std::vector<DiskInfo> disks();

// The PRETTY_NAME of an os-release file (quotes and backslash escapes
// removed); "Linux" when the file has none, as os-release(5) says.
QString osReleasePrettyName(const QByteArray& osRelease);
// /etc/os-release, or /usr/lib/os-release where the first is missing; empty
// when neither can be read.
QByteArray readOsRelease();

// "Linux", "Windows", "macOS" ... and a readable product line (on Linux the
// distribution's PRETTY_NAME).
QString osFamily();
QString osDescription();

}  // namespace platform
