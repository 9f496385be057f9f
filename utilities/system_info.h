#pragma once
// The computer facts of the about window: the total and free space of the
// local disks and the operating-system text.

#include "platform/core/system.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace utilities {

struct DiskTotals {
    std::int64_t totalKilobytes = 0;
    std::int64_t freeKilobytes = 0;
};
DiskTotals diskTotals(const std::vector<platform::DiskInfo>& disks);

// Kilobytes as gibibytes with one decimal and "G", the way df -h counts
// (1048576 kilobytes to the G): 1572864 -> "1.5G".
QString gigabytesText(std::int64_t kilobytes);

// "操作系统是：Linux (" + the distribution's name + ")".
QString operatingSystemText(const QString& distribution);

struct AboutFacts {
    QString totalSpace;       // 透明标签7
    QString freeSpace;        // 透明标签9
    QString operatingSystem;  // 透明标签10
};
AboutFacts aboutFacts(const std::vector<platform::DiskInfo>& disks, const QString& distribution);
// The facts of this computer.
AboutFacts aboutFacts();

}  // namespace utilities
