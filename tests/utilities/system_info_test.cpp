#include "utilities/system_info.h"

#include <map>

#include <gtest/gtest.h>

namespace {

constexpr std::int64_t kKiB = 1024;
constexpr std::int64_t kGiB = kKiB * kKiB * kKiB;

// The about window's facts from a mount table and the space of each mount point.
utilities::AboutFacts factsOf(
    const QByteArray& mountTable, const std::map<QString, platform::DiskSpace>& space,
    const QString& distribution = QStringLiteral("Debian GNU/Linux 12 (bookworm)")) {
    const auto disks = platform::disks(platform::parseMountTable(mountTable),
                                       [&](const QString& mountPoint) -> std::optional<platform::DiskSpace> {
                                           const auto it = space.find(mountPoint);
                                           if (it == space.end()) return std::nullopt;
                                           return it->second;
                                       });
    return utilities::aboutFacts(disks, distribution);
}

TEST(DiskTotals, GigabytesWithOneDecimalAsDfCounts) {
    struct Case {
        std::int64_t kilobytes;
        const char* text;
    };
    const Case cases[] = {
        {0, "0.0G"},
        {1048576, "1.0G"},  // 1024 * 1024 kilobytes make one G
        {1572864, "1.5G"},
        {1048576 * 100 + 52429, "100.1G"},
        {985802, "0.9G"},  // not 1.0: no 985802.65625 divisor
        {1048576LL * 2000, "2000.0G"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(utilities::gigabytesText(c.kilobytes), QLatin1String(c.text)) << c.kilobytes;
}

TEST(DiskTotals, LocalDisksOfTheMountTableEachOnce) {
    const auto facts = factsOf(
        "proc /proc proc rw 0 0\n"
        "tmpfs /run tmpfs rw 0 0\n"
        "cgroup2 /sys/fs/cgroup cgroup2 rw 0 0\n"
        "/dev/nvme0n1p2 / ext4 rw 0 0\n"
        "/dev/nvme0n1p2 /var/lib/docker ext4 rw 0 0\n"  // a second mount of the same disk
        "/dev/nvme0n1p1 /boot/efi vfat rw 0 0\n"
        "/dev/sdb1 /media/data xfs rw 0 0\n"
        "nas:/share /mnt/nas nfs4 rw 0 0\n"
        "/dev/loop0 /snap/core22/1 squashfs ro 0 0\n",
        {{"/", {200 * kGiB, 50 * kGiB}},
         {"/var/lib/docker", {200 * kGiB, 50 * kGiB}},
         {"/boot/efi", {kGiB / 2, kGiB / 2 - kGiB / 8}},
         {"/media/data", {1000 * kGiB, 999 * kGiB}},
         {"/mnt/nas", {4000 * kGiB, 3000 * kGiB}},
         {"/snap/core22/1", {kGiB, 0}}});
    EXPECT_EQ(facts.totalSpace, QStringLiteral("1200.5G"));
    EXPECT_EQ(facts.freeSpace, QStringLiteral("1049.4G"));
}

TEST(DiskTotals, NoLocalDiskGivesZero) {
    const auto facts = factsOf("proc /proc proc rw 0 0\nsysfs /sys sysfs rw 0 0\ntmpfs /tmp tmpfs rw 0 0\n",
                               {{"/tmp", {kGiB, kGiB}}});
    EXPECT_EQ(facts.totalSpace, QStringLiteral("0.0G"));
    EXPECT_EQ(facts.freeSpace, QStringLiteral("0.0G"));
    EXPECT_EQ(factsOf("", {}).totalSpace, QStringLiteral("0.0G"));
}

TEST(OperatingSystem, TextFromTheOsReleaseFile) {
    struct Case {
        const char* osRelease;
        const char* text;
    };
    const Case cases[] = {
        {"PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\n",
         "操作系统是：Linux (Debian GNU/Linux 12 (bookworm))"},
        {"NAME=\"Ubuntu\"\nPRETTY_NAME=\"Ubuntu 24.04.1 LTS\"\n", "操作系统是：Linux (Ubuntu 24.04.1 LTS)"},
        {"PRETTY_NAME=\"Deepin 23\"", "操作系统是：Linux (Deepin 23)"},  // no line end
        {"ID=minimal\n", "操作系统是：Linux (Linux)"},                   // no PRETTY_NAME
    };
    for (const Case& c : cases)
        EXPECT_EQ(utilities::operatingSystemText(platform::osReleasePrettyName(c.osRelease)),
                  QString::fromUtf8(c.text))
            << c.osRelease;
}

TEST(OperatingSystem, FactsOfThisComputer) {
    const auto facts = utilities::aboutFacts();
    EXPECT_TRUE(facts.totalSpace.endsWith(QLatin1Char('G')));
    EXPECT_NE(facts.totalSpace, QStringLiteral("0.0G"));  // the disk these tests run on
    EXPECT_TRUE(facts.operatingSystem.startsWith(QStringLiteral("操作系统是：Linux (")));
}

}  // namespace
