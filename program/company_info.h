#pragma once
// The company's own information: section "jbxx" of the settings file
// (khda.ini, GBK). Free texts, nothing validated; a missing key reads empty.
// The one place that reads and writes that section.

#include <QString>

#include <array>

namespace app {

inline constexpr const char* kCompanySection = "jbxx";

struct CompanyInfo {
    enum Item { Name, Address, Phone1, Phone2, Contact, ContactPhone };
    static constexpr int kItems = 6;
    // The keys by item, in the order they are written.
    static constexpr std::array<const char*, kItems> kKeys = {"gsmc",  "gsdz", "gsdh1",
                                                              "gsdh2", "lxr",  "lxrdh"};

    std::array<QString, kItems> values;

    QString& operator[](Item i) { return values[std::size_t(i)]; }
    const QString& operator[](Item i) const { return values[std::size_t(i)]; }
    bool operator==(const CompanyInfo&) const = default;
};

CompanyInfo readCompanyInfo(const QString& settingsFile);
// Writes the six keys in their order; false when the file could not be
// written (the keys written before the failure stay).
bool writeCompanyInfo(const QString& settingsFile, const CompanyInfo& info);
// Removes the whole section; false when the file could not be written.
bool removeCompanyInfo(const QString& settingsFile);

}  // namespace app
