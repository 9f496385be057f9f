#include "platform/core/system.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

TEST(System, StartsAProgramDetached) {
    QTemporaryDir dir;
    const QString marker = dir.path() + "/started";
    ASSERT_TRUE(platform::startProgram("/bin/sh", {"-c", "touch '" + marker + "'"}));
    for (int i = 0; i < 100 && !QFile::exists(marker); ++i) QThread::msleep(20);
    EXPECT_TRUE(QFile::exists(marker));
    EXPECT_FALSE(platform::startProgram(dir.path() + "/no-such-program"));
}

TEST(System, DisksAndOsFacts) {
    const auto disks = platform::disks();
    ASSERT_FALSE(disks.empty());
    bool sawRootOfTemp = false;
    for (const auto& d : disks) {
        EXPECT_GE(d.totalBytes, d.freeBytes);
        EXPECT_GT(d.totalBytes, 0);
        if (QDir::tempPath().startsWith(d.root)) sawRootOfTemp = true;
    }
    EXPECT_TRUE(sawRootOfTemp);
    EXPECT_EQ(platform::osFamily(), QStringLiteral("Linux"));
    EXPECT_FALSE(platform::osDescription().isEmpty());
}

namespace {

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value)
        : name_(name), old_(qgetenv(name)), had_(qEnvironmentVariableIsSet(name)) {
        qputenv(name, value);
    }
    ~ScopedEnv() {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    const char* name_;
    QByteArray old_;
    bool had_;
};

void writeScript(const QString& path, const QByteArray& body) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n" + body);
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

constexpr std::int64_t kGiB = std::int64_t(1) << 30;

}  // namespace

TEST(MountTable, FieldsAndEscapedBlanks) {
    const auto entries = platform::parseMountTable(
        "/dev/sda1 / ext4 rw,relatime 0 0\n"
        "\n"
        "# a comment\n"
        "/dev/sdb1 /media/My\\040Disk vfat rw 0 0\n"
        "broken-line\n");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].device, QStringLiteral("/dev/sda1"));
    EXPECT_EQ(entries[0].mountPoint, QStringLiteral("/"));
    EXPECT_EQ(entries[0].type, QStringLiteral("ext4"));
    EXPECT_EQ(entries[1].mountPoint, QStringLiteral("/media/My Disk"));
    EXPECT_EQ(entries[1].type, QStringLiteral("vfat"));
}

TEST(MountTable, LocalFileSystems) {
    for (const char* local : {"ext4", "xfs", "btrfs", "vfat", "exfat", "ntfs3", "overlay", "zfs"})
        EXPECT_TRUE(platform::isLocalFileSystem(QLatin1String(local))) << local;
    for (const char* other : {"proc", "sysfs", "tmpfs", "devtmpfs", "cgroup2", "squashfs", "nfs", "nfs4",
                              "cifs", "fuse.sshfs", "fuse.gvfsd-fuse", "9p", ""})
        EXPECT_FALSE(platform::isLocalFileSystem(QLatin1String(other))) << other;
}

TEST(MountTable, EachLocalDeviceOnceWithoutPseudoAndNetworkFileSystems) {
    const auto table = platform::parseMountTable(
        "proc /proc proc rw 0 0\n"
        "sysfs /sys sysfs rw 0 0\n"
        "tmpfs /run tmpfs rw 0 0\n"
        "/dev/sda2 / ext4 rw 0 0\n"
        "/dev/sda2 /home btrfs rw 0 0\n"  // the same device again
        "/dev/sda1 /boot/efi vfat rw 0 0\n"
        "server:/export /mnt/share nfs4 rw 0 0\n"
        "/dev/loop3 /snap/core/1 squashfs ro 0 0\n"
        "/dev/sdc1 /media/gone ext4 rw 0 0\n");  // cannot be asked
    QStringList asked;
    const auto disks =
        platform::disks(table, [&](const QString& mountPoint) -> std::optional<platform::DiskSpace> {
            asked << mountPoint;
            if (mountPoint == QLatin1String("/")) return platform::DiskSpace{100 * kGiB, 40 * kGiB};
            if (mountPoint == QLatin1String("/boot/efi")) return platform::DiskSpace{kGiB / 2, kGiB / 4};
            return std::nullopt;
        });
    ASSERT_EQ(disks.size(), 2u);
    EXPECT_EQ(disks[0].root, QStringLiteral("/"));
    EXPECT_EQ(disks[0].name, QStringLiteral("/dev/sda2"));
    EXPECT_EQ(disks[0].totalBytes, 100 * kGiB);
    EXPECT_EQ(disks[0].freeBytes, 40 * kGiB);
    EXPECT_EQ(disks[1].root, QStringLiteral("/boot/efi"));
    EXPECT_EQ(asked, QStringList({"/", "/boot/efi", "/media/gone"}));
}

TEST(MountTable, NothingLocalGivesNoDisks) {
    const auto table = platform::parseMountTable("proc /proc proc rw 0 0\ntmpfs /tmp tmpfs rw 0 0\n");
    int asked = 0;
    const auto spaceOf = [&](const QString&) -> std::optional<platform::DiskSpace> {
        ++asked;
        return platform::DiskSpace{kGiB, kGiB};
    };
    EXPECT_TRUE(platform::disks(table, spaceOf).empty());
    EXPECT_TRUE(platform::disks({}, spaceOf).empty());
    EXPECT_EQ(asked, 0);
}

TEST(MountTable, WithoutALocalDiskTheRootVolumeIsReported) {
    // What a fresh chroot or a container shows, and the volume reported.
    struct Case {
        const char* what;
        QByteArray table;
        QString name;
    };
    const Case cases[] = {
        {"only /proc", "proc /proc proc rw,nosuid,nodev,noexec,relatime 0 0\n", QStringLiteral("/")},
        {"no table at all", QByteArray(), QStringLiteral("/")},
        {"an overlay at /", "overlay / overlay rw 0 0\nproc /proc proc rw 0 0\ntmpfs /dev tmpfs rw 0 0\n",
         QStringLiteral("overlay")},
    };
    for (const Case& c : cases) {
        QStringList asked;
        const auto disks =
            platform::disksOrRootVolume(platform::parseMountTable(c.table),
                                        [&](const QString& mountPoint) -> std::optional<platform::DiskSpace> {
                                            asked << mountPoint;
                                            if (mountPoint == QLatin1String("/"))
                                                return platform::DiskSpace{20 * kGiB, 5 * kGiB};
                                            return std::nullopt;
                                        });
        ASSERT_EQ(disks.size(), 1u) << c.what;
        EXPECT_EQ(disks[0].root, QStringLiteral("/")) << c.what;
        EXPECT_EQ(disks[0].name, c.name) << c.what;
        EXPECT_EQ(disks[0].totalBytes, 20 * kGiB) << c.what;
        EXPECT_EQ(disks[0].freeBytes, 5 * kGiB) << c.what;
        EXPECT_EQ(asked, QStringList{QStringLiteral("/")}) << c.what;
    }
    // A table with local disks reports them, not the root volume besides.
    const auto table = platform::parseMountTable("/dev/sdb1 /data ext4 rw 0 0\nproc /proc proc rw 0 0\n");
    const auto disks = platform::disksOrRootVolume(table, [](const QString& mountPoint) {
        return std::optional<platform::DiskSpace>(
            platform::DiskSpace{mountPoint == QLatin1String("/data") ? 3 * kGiB : 9 * kGiB, kGiB});
    });
    ASSERT_EQ(disks.size(), 1u);
    EXPECT_EQ(disks[0].root, QStringLiteral("/data"));
    // And a root folder that cannot be asked reports nothing.
    EXPECT_TRUE(
        platform::disksOrRootVolume(platform::parseMountTable("proc /proc proc rw 0 0\n"),
                                    [](const QString&) { return std::optional<platform::DiskSpace>(); })
            .empty());
}

TEST(MountTable, SpaceOfTheRootVolume) {
    const auto root = platform::spaceAt(QStringLiteral("/"));
    ASSERT_TRUE(root.has_value());
    EXPECT_GT(root->totalBytes, 0);
    EXPECT_LE(root->freeBytes, root->totalBytes);
    EXPECT_FALSE(platform::spaceAt(QStringLiteral("/no/such/mount/point")).has_value());
}

TEST(OsRelease, PrettyName) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n",
         "Debian GNU/Linux 12 (bookworm)"},
        {"PRETTY_NAME='Fedora Linux 39 (Workstation Edition)'\n", "Fedora Linux 39 (Workstation Edition)"},
        {"PRETTY_NAME=Arch\\ Linux\n", "Arch\\ Linux"},            // unquoted: as written
        {"PRETTY_NAME=\"Say \\\"hi\\\" OS\"\n", "Say \"hi\" OS"},  // escaped quotes
        {"PRETTY_NAME=\"统信UOS 20\"\n", "统信UOS 20"},
        {"NAME=Plain\nID=plain\n", "Linux"},  // none: the default
        {"PRETTY_NAME=\"\"\n", "Linux"},
        {"", "Linux"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::osReleasePrettyName(QByteArray(c.text)), QString::fromUtf8(c.expected)) << c.text;
}

TEST(OsRelease, DescriptionOfThisSystemIsItsPrettyName) {
    const QByteArray release = platform::readOsRelease();
    if (release.isEmpty()) GTEST_SKIP() << "no os-release on this system";
    EXPECT_EQ(platform::osDescription(), platform::osReleasePrettyName(release));
}

TEST(System, FindsTheFirstExecutableOnTheSearchPath) {
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("a");
    QDir(dir.path()).mkpath("b");
    writeScript(dir.path() + "/b/tool", "exit 0\n");
    QFile plain(dir.path() + "/a/tool");  // not executable: passed over
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const QString path = dir.path() + "/missing:" + dir.path() + "/a:" + dir.path() + "/b";
    EXPECT_EQ(platform::findExecutable("tool", path), dir.path() + "/b/tool");
    writeScript(dir.path() + "/a/tool", "exit 0\n");
    EXPECT_EQ(platform::findExecutable("tool", path), dir.path() + "/a/tool");
    EXPECT_EQ(platform::findExecutable("other", path), QString());
    EXPECT_EQ(platform::findExecutable("tool", QString()), QString());
    EXPECT_EQ(platform::findExecutable("b/tool", dir.path()), QString());
}

TEST(System, OpensADocumentWithXdgOpen) {
    QTemporaryDir dir;
    const QString log = dir.path() + "/opened";
    writeScript(dir.path() + "/xdg-open", "printf '%s' \"$1\" > '" + log.toUtf8() + ".part' && /bin/mv '" +
                                              log.toUtf8() + ".part' '" + log.toUtf8() + "'\n");
    {
        ScopedEnv path("PATH", dir.path().toUtf8());
        ASSERT_TRUE(platform::openDocument(dir.path() + "/帮助.html"));
    }
    for (int i = 0; i < 500 && !QFile::exists(log); ++i) QThread::msleep(20);
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()), dir.path() + "/帮助.html");

    ScopedEnv none("PATH", (dir.path() + "/empty").toUtf8());
    EXPECT_FALSE(platform::openDocument(dir.path() + "/帮助.html"));
}
