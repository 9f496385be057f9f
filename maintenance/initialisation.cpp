/*
 * Builds the emptied data set in a DataSetChange's staging folder and hands it over in one change.
 * For each of the four tables kept as record files, a pending journal is settled and the old
 * file's last key is read. An empty file is then created in staging, carrying that key. The
 * settings file is copied there without the company section. Tables a shared database holds are
 * collected instead and emptied, together with the company values, by the database half that runs
 * inside the change.
 */
#include "maintenance/initialisation.h"

#include "maintenance/backup.h"
#include "maintenance/data_set_change.h"
#include "platform/core/ini_file.h"
#include "program/company_info.h"
#include "program/program.h"
#include "store/database_copy.h"
#include "store/database_table.h"
#include "store/record_file.h"
#include "store/tables.h"

namespace maintenance {

namespace {

// Names the journal that sits beside a record file or its companion ("khb.edb" ->
// "khb.edb-journal").
QString journalOf(const QString& name) { return name + QStringLiteral("-journal"); }

constexpr const char* kTables[] = {store::kCustomerFile, store::kRegionFile, store::kUserFile,
                                   store::kPersonFile};

}  // namespace

InitialisationResult initialiseData(app::Program& program, const Progress& progress) {
    InitialisationResult result;
    // Progress is optional; an empty function is never called.
    const auto report = [&progress](int percent) {
        if (progress) progress(percent);
    };
    // Nothing may hold a file that is replaced.
    for (const char* table : kTables) {
        // Checked before the DataSetChange exists, so an open table leaves the data folder and
        // staging untouched.
        if (program.tableIsOpen(table)) {
            result.error =
                QStringLiteral("%1: the table is open").arg(program.dataFile(QLatin1String(table)));
            return result;
        }
    }
    DataSetChange change(program.dataDir(), store::FolderChange::Kind::Initialisation, false);
    // Copied before ok() is checked, so the caller learns what settling did, and the limits, even
    // when the change cannot go on.
    result.settled = change.settled().line();
    result.safetyLimits = change.safetyLimits();
    if (!change.ok()) {
        result.error = change.error();
        return result;
    }
    const Folder& data = change.data();
    const Folder& staging = change.staging();
    // A non-empty connection name is what selects the shared-table path in the rest of this
    // function.
    const QString database =
        program.sharesTables() ? store::databaseConnectionOf(program.dataDir()) : QString();
    QStringList install, takeOut, sharedTables;
    try {
        // A desk's shared tables go into the safety copy as record files,
        // from one snapshot of the database.
        if (!database.isEmpty())
            store::writeDatabaseSnapshot(database, staging.handlePath(QLatin1String(store::kReplacedFolder)));
        report(30);
        for (const char* table : kTables) {
            const QString name = QLatin1String(table);
            // Shared tables get no record file here; they are listed for the database half
            // instead.
            if (!database.isEmpty() && store::isSharedTable(name)) {
                sharedTables << name;
                continue;
            }
            // A table with no plain file in the data folder is left out: there is nothing to
            // empty, and no new file is made for it.
            if (!isPlainFileAt(data, name)) continue;
            const QString companion = store::companionPath(name);
            // A journal beside the old file or its companion is settled first, so the last key
            // below is read from the file as it stands after settling.
            if (somethingAt(data, journalOf(name)) || somethingAt(data, journalOf(companion)))
                settleRecordFile(data.handlePath(name),
                                 isPlainFileAt(data, companion) ? data.handlePath(companion) : QString());
            // The new file's keys go on after the old one's. A file that no
            // longer opens is replaced all the same: emptied is what it is
            // to be, and its bytes stay in the safety copy.
            long long lastKey = 0;
            try {
                lastKey = store::RecordFile(data.handlePath(name), store::Origin::Own).lastKey();
            } catch (const store::StoreError&) {
            }
            // For example, an old file whose last key is 120 passes 120 here. A file that threw
            // StoreError passes 0.
            store::RecordFile::create(staging.handlePath(name), *store::layoutForFile(name), lastKey);
            // Both journal names go into takeOut, so no old journal stays beside a new file.
            takeOut << journalOf(name) << journalOf(companion);
            // A companion is installed only when create made one; otherwise the old companion is
            // taken out, so it is not left beside a file it was not written with.
            if (isPlainFileAt(staging, companion))
                install << companion;
            else
                takeOut << companion;
            install << name;
        }
    } catch (const std::exception& e) {
        // Returning before carryOut lets the DataSetChange destructor remove the staging folder
        // along with what was made in it.
        result.error = QString::fromUtf8(e.what());
        return result;
    }
    // The settings without the company information.
    const QString settingsName = QLatin1String(store::kSettingsFile);
    if (isPlainFileAt(data, settingsName)) {
        QString error;
        // The settings are copied and then edited in staging, never in place. When the copy worked
        // but removing the section failed, error stays empty, and a message naming the staging
        // file is used instead.
        if (!copyFileAt(data, settingsName, staging, settingsName, &error) ||
            !platform::IniFile(staging.handlePath(settingsName))
                 .removeSection(QLatin1String(app::kCompanySection))) {
            result.error = error.isEmpty()
                               ? QStringLiteral("%1: cannot be written").arg(staging.filePath(settingsName))
                               : error;
            return result;
        }
        install << settingsName;
    }
    report(60);
    // The database's half: its tables emptied and its company information
    // gone, in one transaction.
    DataSetChange::DatabaseHalf databaseHalf;
    if (!database.isEmpty()) {
        // An empty name gives the staging folder's own path. No record file for a shared table was
        // made there.
        const QString emptyFolder = staging.handlePath(QString());
        databaseHalf = [&sharedTables, emptyFolder](const QString& db,
                                                    const store::SharedValuesChange& mark) {
            // The mark is copied so that its key is kept. The company section's values are removed
            // in the same call that replaces the tables.
            store::SharedValuesChange values = mark;
            values.removePrefix = QLatin1String(app::kCompanySection) + QLatin1Char('/');
            store::replaceDatabaseTables(db, emptyFolder, sharedTables, values);
        };
    }
    const DataSetChange::Result r = change.carryOut(install, takeOut, database, databaseHalf);
    result.error = r.error;
    result.dataChanged = r.dataChanged;
    // On failure, the safety copy and kept copies stay empty in the result.
    if (!r.ok) return result;
    result.ok = true;
    result.safetyCopy = r.safetyCopy;
    result.keptCopies = r.keptCopies;
    report(100);
    return result;
}

}  // namespace maintenance
