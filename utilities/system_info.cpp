#include "utilities/system_info.h"

namespace utilities {

DiskTotals diskTotals(const std::vector<platform::DiskInfo>& disks) {
    DiskTotals t;
    for (const platform::DiskInfo& d : disks) {
        t.totalKilobytes += d.totalBytes / 1024;
        t.freeKilobytes += d.freeBytes / 1024;
    }
    return t;
}

QString gigabytesText(std::int64_t kilobytes) {
    return QString::number(double(kilobytes) / 1048576.0, 'f', 1) + QLatin1Char('G');
}

QString operatingSystemText(const QString& distribution) {
    return QStringLiteral("操作系统是：Linux (") + distribution + QLatin1Char(')');
}

AboutFacts aboutFacts(const std::vector<platform::DiskInfo>& disks, const QString& distribution) {
    const DiskTotals t = diskTotals(disks);
    return {gigabytesText(t.totalKilobytes), gigabytesText(t.freeKilobytes),
            operatingSystemText(distribution)};
}

AboutFacts aboutFacts() {
    return aboutFacts(platform::disks(), platform::osReleasePrettyName(platform::readOsRelease()));
}

}  // namespace utilities
