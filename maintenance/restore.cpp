#include "maintenance/restore.h"

#include "maintenance/backup.h"
#include "maintenance/data_files.h"
#include "maintenance/file_tools.h"
#include "maintenance/safety_copy.h"
#include "platform/core/ini_file.h"
#include "program/company_info.h"
#include "store/database_copy.h"
#include "store/database_table.h"
#include "store/tables.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <thread>
#include <vector>

namespace maintenance {

namespace {

// The files of the data folder replaced so far, and how to put them back.
// Every step names files relative to the folders' handles.
class Replacement {
public:
    Replacement(const Folder& data, const Folder& staging, const Folder& aside)
        : data_(data), staging_(staging), aside_(aside) {}

    // Puts the staged file name at its name in the data folder; the file
    // there before is kept aside.
    void replace(const QString& name) {
        Step& step = keepAside(name, true);
        QString error;
        if (!renameAt(staging_, name, data_, name, &error)) throw FormatError(error);
        step.installed = true;
    }

    // Takes the data file name out of the data folder (kept aside).
    void takeOut(const QString& name) {
        if (somethingAt(data_, name)) keepAside(name, false);
    }

    // Puts back every file as it was before; false when one could not be.
    bool rollBack(QString* error) {
        bool all = true;
        for (auto it = steps_.rbegin(); it != steps_.rend(); ++it) {
            QString e;
            if (it->hadOld) {
                if (!renameAt(aside_, it->name, data_, it->name, &e)) {
                    all = false;
                    if (error) *error = e;
                }
            } else if (it->installed && !removeTreeAt(data_, it->name, &e)) {
                all = false;
                if (error) *error = e;
            }
        }
        syncFolder(data_);
        return all;
    }

private:
    struct Step {
        QString name;
        bool hadOld = false;     // the data folder had a file at name, now aside
        bool installed = false;  // the backup's file is at name
    };

    // keepInPlace: the file stays at its name until the new one takes it.
    Step& keepAside(const QString& name, bool keepInPlace) {
        Step step;
        step.name = name;
        if (somethingAt(data_, name)) {
            if (!isPlainFileAt(data_, name))
                throw FormatError(QStringLiteral("%1: is not a file").arg(data_.filePath(name)));
            // A second name for the old file keeps it whole while the new one
            // takes its place in one rename, so the data folder never lacks
            // the file; where links cannot be made it is moved aside.
            if (!keepInPlace || !linkAt(data_, name, aside_, name)) {
                QString error;
                if (!renameAt(data_, name, aside_, name, &error)) throw FormatError(error);
            }
            step.hadOld = true;
        }
        steps_.push_back(step);
        return steps_.back();
    }

    const Folder& data_;
    const Folder& staging_;
    const Folder& aside_;
    std::vector<Step> steps_;
};

QString journalOf(const QString& name) { return name + QStringLiteral("-journal"); }

constexpr char kAsideName[] = "replaced";

}  // namespace

RestoreResult restoreBackup(const QString& source, const QString& dataDir, const RestoreOptions& options) {
    RestoreResult result;
    const QString dataPath = QDir::cleanPath(QFileInfo(dataDir).absoluteFilePath());
    const QString safety = options.safetyDir.isEmpty() ? safetyFolderFor(dataDir) : options.safetyDir;
    const bool fromFolder = QFileInfo(source).isDir();
    // The settings before the restore replaces them say how many copies stay,
    // and which database the desk's shared tables are in: a backup restores
    // into the desk's engine, whichever engine it was made from.
    result.safetyLimits = safetyLimitsFor(dataPath);
    const QString settingsPath = QDir(dataPath).filePath(QLatin1String(store::kSettingsFile));
    const QString deskDatabase = platform::IniFile(settingsPath)
                                     .read(QStringLiteral("database"), QStringLiteral("connection"))
                                     .trimmed();
    const Progress& progress = options.progress;
    auto report = [&progress](int percent) {
        if (progress) progress(percent);
    };

    // The data folder, made when it is missing (and removed again when the
    // restore is refused), and the staging folder inside it: new for this
    // restore, the owner's alone, so that nothing of anyone else can be in
    // it. Everything after goes through their handles.
    const bool dataMissing = !somethingAt(dataPath);
    if (!MakeFolderPath(dataPath)) {
        result.error = QStringLiteral("%1: the folder cannot be made").arg(dataPath);
        return result;
    }
    const Folder data = openFolder(dataPath, &result.error);
    if (!data.isOpen()) return result;
    const Folder staging = makeFreshFolder(data, QLatin1String(kStagingPrefix), &result.error);
    if (!staging.isOpen()) {
        if (dataMissing) QDir().rmdir(dataPath);
        return result;
    }
    const QString stagingName = QFileInfo(staging.path()).fileName();
    auto clearStaging = [&] {
        const bool cleared = removeTreeAt(data, stagingName);
        syncFolder(data);
        return cleared;
    };
    // The files the restore replaces are kept aside in a folder of the
    // staging folder, which becomes the safety copy.
    const Folder aside = openOwnFolder(staging, QLatin1String(kAsideName), true, &result.error);
    if (!aside.isOpen()) {
        clearStaging();
        if (dataMissing) QDir().rmdir(dataPath);
        return result;
    }

    // 1. The shared tables of the desk's database go into the safety copy
    // as record files, read from one snapshot of it beside the reading and
    // checking of the backup.
    QString snapshotError;
    std::thread snapshotter;
    if (!deskDatabase.isEmpty()) {
        snapshotter = std::thread([&] {
            try {
                store::writeDatabaseSnapshot(deskDatabase, staging.handlePath(QLatin1String(kAsideName)));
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
    auto refused = [&] {
        if (snapshotter.joinable()) snapshotter.join();
        clearStaging();
        if (dataMissing) QDir().rmdir(dataPath);
    };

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
        refused();
        return result;
    }

    // 3. The replacement.
    Replacement replacement(data, staging, aside);
    QStringList sharedTables;  // restored into the database
    SafetyCopy kept;
    // The safety copy made by this restore goes again when the restore
    // changes nothing after all.
    auto dropKept = [&] {
        if (kept.path.isEmpty()) return;
        dropSafetyCopy(kept.path);
        if (kept.madeFolder) QDir().rmdir(safety);  // only when empty
    };
    try {
        for (const DataUnit& u : dataUnits()) {
            if (!unpacked.files.count(u.file)) continue;
            if (!deskDatabase.isEmpty() && u.recordFile && store::isSharedTable(u.file)) {
                sharedTables << u.file;
                continue;
            }
            if (u.recordFile) {
                // What a crash left half done in the old files is rolled
                // back first, so that the safety copy holds them as they
                // were last committed.
                if (somethingAt(data, journalOf(u.file)) || somethingAt(data, journalOf(u.companion)))
                    settleRecordFile(data.handlePath(u.file), isPlainFileAt(data, u.companion)
                                                                  ? data.handlePath(u.companion)
                                                                  : QString());
                // An old journal must never be played into the new file.
                replacement.takeOut(journalOf(u.file));
                if (unpacked.files.count(u.companion)) {
                    replacement.takeOut(journalOf(u.companion));
                    replacement.replace(u.companion);
                    result.restored << u.companion;
                } else {
                    replacement.takeOut(u.companion);
                }
            }
            replacement.replace(u.file);
            result.restored << u.file;
        }
        syncFolder(data);
        // The desk keeps its engine: the restored settings name the database
        // it named before, or none.
        if (unpacked.files.count(QLatin1String(store::kSettingsFile))) {
            platform::IniFile settings(settingsPath);
            const bool keptEngine =
                deskDatabase.isEmpty()
                    ? settings.removeSection(QStringLiteral("database"))
                    : settings.write(QStringLiteral("database"), QStringLiteral("connection"), deskDatabase);
            if (!keptEngine) throw FormatError(QStringLiteral("%1: cannot be written").arg(settingsPath));
        }
        // The files replaced (and the database's snapshot) are the safety
        // copy: moved into the safety folder in one step.
        if (!namesIn(aside).isEmpty()) {
            kept = keepAsSafetyCopy(staging, QLatin1String(kAsideName), safety, beforeRestore());
            if (!kept.ok)
                throw FormatError(QStringLiteral("no safety copy could be made: %1").arg(kept.error));
            result.safetyCopy = kept.path;
        }
        // Last, the shared tables, in one transaction of the database: when
        // it fails, the files above are put back.
        if (!sharedTables.isEmpty()) {
            try {
                store::replaceDatabaseTables(deskDatabase, staging.path(), sharedTables);
            } catch (const store::StoreError& e) {
                throw FormatError(QString::fromUtf8(e.what()));
            }
            result.restored << sharedTables;
        }
        // Every desk of a shared database sees the restored company
        // information.
        if (!deskDatabase.isEmpty() && unpacked.files.count(QLatin1String(store::kSettingsFile))) {
            const platform::IniFile restored(settingsPath);
            app::CompanyInfo info;
            for (int i = 0; i < app::CompanyInfo::kItems; ++i)
                info.values[std::size_t(i)] =
                    restored.read(QLatin1String(app::kCompanySection),
                                  QLatin1String(app::CompanyInfo::kKeys[std::size_t(i)]));
            // Not a reason to undo the restore: the settings file has it,
            // and a save of the company information puts it there too.
            app::writeCompanyInfo(settingsPath, info);
        }
    } catch (const FormatError& e) {
        result.error = e.message();
        result.restored.clear();
        QString error;
        if (!replacement.rollBack(&error)) {
            // What could not be put back waits in the safety copy (kept
            // now when it was not yet), else in the staging folder, which
            // stays.
            if (kept.path.isEmpty() && !namesIn(aside).isEmpty()) {
                kept = keepAsSafetyCopy(staging, QLatin1String(kAsideName), safety, beforeRestore());
                result.safetyCopy = kept.path;
            }
            result.dataChanged = true;
            result.keptIn = somethingAt(staging, QLatin1String(kAsideName)) || kept.path.isEmpty()
                                ? aside.path()
                                : kept.path;
            result.error += QStringLiteral("; putting back the replaced files failed: ") + error;
            result.keptCopies = pruneSafetyCopies(safety, result.safetyCopy, result.safetyLimits);
            return result;
        }
        // Nothing changed: the safety copy is not needed.
        result.safetyCopy.clear();
        dropKept();
        refused();
        return result;
    }
    report(50);
    result.keptCopies = pruneSafetyCopies(safety, result.safetyCopy, result.safetyLimits);

    for (const QString& f : BackupFileList())
        if (!unpacked.files.count(f)) result.notInBackup << f;
    // 4. The staging folder goes (the replaced files are in the safety copy
    // already).
    result.stagingLeft = !clearStaging();
    result.ok = true;
    report(100);
    return result;
}

}  // namespace maintenance
