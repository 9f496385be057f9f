#include "program/company_info.h"

#include "platform/core/ini_file.h"
#include "store/database_copy.h"
#include "store/database_table.h"

#include <QFileInfo>

namespace app {

namespace {

// The shared database that keeps the company information for every desk,
// when the settings name one; empty otherwise.
QString sharedDatabase(const QString& settingsFile) {
    try {
        return store::databaseConnectionOf(QFileInfo(settingsFile).absolutePath());
    } catch (const store::StoreError&) {
        return QString();  // a setting the tables refuse: the file's copy serves
    }
}

QString sharedKey(int item) {
    return QLatin1String(kCompanySection) + QLatin1Char('/') +
           QLatin1String(CompanyInfo::kKeys[std::size_t(item)]);
}

}  // namespace

CompanyInfo readCompanyInfo(const QString& settingsFile) {
    const platform::IniFile ini(settingsFile);
    CompanyInfo info;
    for (int i = 0; i < CompanyInfo::kItems; ++i)
        info.values[std::size_t(i)] =
            ini.read(QLatin1String(kCompanySection), QLatin1String(CompanyInfo::kKeys[std::size_t(i)]));
    // With a shared database its values count; the file keeps a copy for the
    // time the server cannot be reached.
    if (const QString db = sharedDatabase(settingsFile); !db.isEmpty()) {
        try {
            const std::map<QString, QString> shared =
                store::readDatabaseValues(db, QLatin1String(kCompanySection) + QLatin1Char('/'));
            if (!shared.empty()) {
                CompanyInfo fromDb;
                for (int i = 0; i < CompanyInfo::kItems; ++i)
                    if (const auto it = shared.find(sharedKey(i)); it != shared.end())
                        fromDb.values[std::size_t(i)] = it->second;
                return fromDb;
            }
        } catch (const store::StoreError&) {
            // The server is away: the file's copy.
        }
    }
    return info;
}

bool writeCompanyInfo(const QString& settingsFile, const CompanyInfo& info) {
    if (const QString db = sharedDatabase(settingsFile); !db.isEmpty()) {
        std::map<QString, QString> values;
        for (int i = 0; i < CompanyInfo::kItems; ++i) values[sharedKey(i)] = info.values[std::size_t(i)];
        try {
            store::writeDatabaseValues(db, values);
        } catch (const store::StoreError&) {
            return false;
        }
    }
    platform::IniFile ini(settingsFile);
    for (int i = 0; i < CompanyInfo::kItems; ++i)
        if (!ini.write(QLatin1String(kCompanySection), QLatin1String(CompanyInfo::kKeys[std::size_t(i)]),
                       info.values[std::size_t(i)]))
            return false;
    return true;
}

bool removeCompanyInfo(const QString& settingsFile) {
    if (const QString db = sharedDatabase(settingsFile); !db.isEmpty()) {
        try {
            store::removeDatabaseValues(db, QLatin1String(kCompanySection) + QLatin1Char('/'));
        } catch (const store::StoreError&) {
            return false;
        }
    }
    return platform::IniFile(settingsFile).removeSection(QLatin1String(kCompanySection));
}

}  // namespace app
