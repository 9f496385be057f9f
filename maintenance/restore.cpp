#include "maintenance/restore.h"

#include "maintenance/backup.h"
#include "maintenance/data_files.h"
#include "maintenance/data_set_change.h"
#include "platform/core/ini_file.h"
#include "program/company_info.h"
#include "store/database_copy.h"
#include "store/database_table.h"
#include "store/tables.h"

#include <QDir>
#include <QFileInfo>

#include <thread>

namespace maintenance {

namespace {

QString journalOf(const QString& name) { return name + QStringLiteral("-journal"); }

// The company information of the settings file at path, as the shared
// values of a database hold it.
std::map<QString, QString> companyValuesOf(const QString& settingsPath) {
    const platform::IniFile settings(settingsPath);
    std::map<QString, QString> values;
    for (const char* key : app::CompanyInfo::kKeys)
        values[QLatin1String(app::kCompanySection) + QLatin1Char('/') + QLatin1String(key)] =
            settings.read(QLatin1String(app::kCompanySection), QLatin1String(key));
    return values;
}

}  // namespace

RestoreResult restoreBackup(const QString& source, const QString& dataDir, const RestoreOptions& options) {
    RestoreResult result;
    const bool fromFolder = QFileInfo(source).isDir();
    const Progress& progress = options.progress;
    auto report = [&progress](int percent) {
        if (progress) progress(percent);
    };
    DataSetChange change(dataDir, store::FolderChange::Kind::Restore, true);
    result.settled = change.settled().line();
    if (!change.ok()) {
        result.error = change.error();
        return result;
    }
    const Folder& data = change.data();
    const Folder& staging = change.staging();
    // The settings before the restore replaces them say how many copies
    // stay, and which database the desk's shared tables are in: a backup
    // restores into the desk's engine, whichever engine it was made from.
    result.safetyLimits = change.safetyLimits();
    const QString settingsName = QLatin1String(store::kSettingsFile);
    const QString deskDatabase = platform::IniFile(data.handlePath(settingsName))
                                     .read(QStringLiteral("database"), QStringLiteral("connection"))
                                     .trimmed();

    // 1. The shared tables of the desk's database go into the safety copy
    // as record files, read from one snapshot of it beside the reading and
    // checking of the backup.
    QString snapshotError;
    std::thread snapshotter;
    if (!deskDatabase.isEmpty()) {
        snapshotter = std::thread([&] {
            try {
                store::writeDatabaseSnapshot(deskDatabase,
                                             staging.handlePath(QLatin1String(store::kReplacedFolder)));
            } catch (const std::exception& e) {
                snapshotError = QString::fromUtf8(e.what());
            }
        });
    }
    // However this function is left, the snapshot is not left running.
    struct JoinOnExit {
        std::thread& thread;
        ~JoinOnExit() {
            if (thread.joinable()) thread.join();
        }
    } joinOnExit{snapshotter};

    // 2. Read and check everything.
    Unpacked unpacked;
    try {
        const Progress reading = [&report](int p) { report(p * 45 / 100); };
        unpacked =
            fromFolder ? copyDataFolder(source, staging, reading) : unpackBackup(source, staging, reading);
        checkUnpacked(unpacked);
        if (snapshotter.joinable()) snapshotter.join();
        if (!snapshotError.isEmpty())
            throw FormatError(QStringLiteral("no safety copy could be made: %1").arg(snapshotError));
    } catch (const FormatError& e) {
        result.error = e.message();
        return result;
    }

    // 3. What replaces what. A record file goes with its companion; the old
    // files' journals go, so that none is ever played into a new file.
    QStringList install, takeOut, sharedTables;
    for (const DataUnit& u : dataUnits()) {
        if (!unpacked.files.count(u.file)) continue;
        if (!deskDatabase.isEmpty() && u.recordFile && store::isSharedTable(u.file)) {
            sharedTables << u.file;
            continue;
        }
        if (u.recordFile) {
            // What a crash left half done in the old files is rolled back
            // first, so that the safety copy holds them as they were last
            // committed.
            if (somethingAt(data, journalOf(u.file)) || somethingAt(data, journalOf(u.companion)))
                settleRecordFile(data.handlePath(u.file),
                                 isPlainFileAt(data, u.companion) ? data.handlePath(u.companion) : QString());
            takeOut << journalOf(u.file);
            if (!u.companion.isEmpty()) {
                takeOut << journalOf(u.companion);
                if (unpacked.files.count(u.companion))
                    install << u.companion;
                else
                    takeOut << u.companion;
            }
        }
        install << u.file;
    }
    // The desk keeps its engine: the restored settings name the database it
    // named before, or none. Made so in the staging folder, before anything
    // is replaced.
    const bool settingsRestored = unpacked.files.count(settingsName) > 0;
    if (settingsRestored) {
        platform::IniFile settings(staging.handlePath(settingsName));
        const bool keptEngine =
            deskDatabase.isEmpty()
                ? settings.removeSection(QStringLiteral("database"))
                : settings.write(QStringLiteral("database"), QStringLiteral("connection"), deskDatabase);
        if (!keptEngine) {
            result.error = QStringLiteral("%1: cannot be written").arg(staging.filePath(settingsName));
            return result;
        }
    }
    report(47);

    // 4. The replacement, journaled; the database's half (its shared tables
    // and the company information every desk reads) in one transaction of
    // it.
    DataSetChange::DatabaseHalf databaseHalf;
    if (!deskDatabase.isEmpty() && (!sharedTables.isEmpty() || settingsRestored)) {
        const QString stagingPath = staging.handlePath(QString());
        // Read now: the staged settings file is in the data folder by the
        // time the database's half runs.
        const std::map<QString, QString> company = settingsRestored
                                                       ? companyValuesOf(staging.handlePath(settingsName))
                                                       : std::map<QString, QString>();
        databaseHalf = [&, stagingPath, company](const QString& database,
                                                 const store::SharedValuesChange& mark) {
            store::SharedValuesChange values = mark;
            if (settingsRestored) {
                values.removePrefix = QLatin1String(app::kCompanySection) + QLatin1Char('/');
                values.values.insert(company.begin(), company.end());
            }
            if (sharedTables.isEmpty())
                store::changeDatabaseValues(database, values);
            else
                store::replaceDatabaseTables(database, stagingPath, sharedTables, values);
        };
    }
    const DataSetChange::Result r = change.carryOut(install, takeOut, deskDatabase, databaseHalf);
    if (!r.ok) {
        result.error = r.error;
        result.dataChanged = r.dataChanged;
        if (r.dataChanged) result.keptIn = staging.filePath(QLatin1String(store::kReplacedFolder));
        return result;
    }
    report(95);
    result.safetyCopy = r.safetyCopy;
    result.keptCopies = r.keptCopies;
    result.stagingLeft = r.leftovers;
    for (const QString& f : install)
        if (!f.endsWith(QLatin1String("-journal"))) result.restored << f;
    result.restored << sharedTables;
    for (const QString& f : BackupFileList())
        if (!unpacked.files.count(f)) result.notInBackup << f;
    result.ok = true;
    report(100);
    return result;
}

}  // namespace maintenance
