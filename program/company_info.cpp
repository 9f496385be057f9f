#include "program/company_info.h"

#include "platform/core/ini_file.h"

namespace app {

CompanyInfo readCompanyInfo(const QString& settingsFile) {
    const platform::IniFile ini(settingsFile);
    CompanyInfo info;
    for (int i = 0; i < CompanyInfo::kItems; ++i)
        info.values[std::size_t(i)] =
            ini.read(QLatin1String(kCompanySection), QLatin1String(CompanyInfo::kKeys[std::size_t(i)]));
    return info;
}

bool writeCompanyInfo(const QString& settingsFile, const CompanyInfo& info) {
    platform::IniFile ini(settingsFile);
    for (int i = 0; i < CompanyInfo::kItems; ++i)
        if (!ini.write(QLatin1String(kCompanySection), QLatin1String(CompanyInfo::kKeys[std::size_t(i)]),
                       info.values[std::size_t(i)]))
            return false;
    return true;
}

bool removeCompanyInfo(const QString& settingsFile) {
    return platform::IniFile(settingsFile).removeSection(QLatin1String(kCompanySection));
}

}  // namespace app
