#pragma once
// Restoring a data folder's data set from a backup file, all or nothing.
//
// 1. The whole backup file is read into the staging folder: a folder made
//    new for this restore inside the data folder (".restore-" and a random
//    name, the owner's alone), so that it is on the data folder's disk and
//    nobody else's files can be in it. Each file is put on disk there and
//    checked: format, every checksum, every name, every record file opening
//    as a record file of its table and passing SQLite's integrity check.
//    Nothing of the data set has changed when any of it fails.
// 2. Meanwhile the data set as it is goes into a safety copy (dropped again
//    when the restore changes nothing after all).
// 3. Each file of the backup replaces its namesake in the data folder by a
//    rename; the file it replaces is kept aside in the staging folder until
//    the end. When a step fails, every file replaced so far is put back.
// 4. The staging folder is removed.
//
// The data folder, the staging folder and the safety folder are opened once
// and used through their handles to the last rename; a staging or safety
// folder that is a link or another account's is refused.
//
// Files of the data set that the backup does not hold stay as they are. The
// caller makes sure that nothing has the data files open: the program closes
// its tables, the command line holds the data folder's lock.

#include "maintenance/safety_copy.h"
#include "maintenance/unpack.h"

#include <QString>
#include <QStringList>

namespace maintenance {

struct RestoreOptions {
    QString safetyDir;  // safetyFolderFor(dataDir) when empty
    Progress progress;
};

struct RestoreResult {
    bool ok = false;
    QString error;       // why not (for the log and the command line)
    QString safetyCopy;  // the safety copy; empty when there was nothing to save
    // The safety copies left once this one was made and the oldest pruned,
    // and the limits kept to (the data folder's, as they were before the
    // restore).
    KeptCopies keptCopies;
    SafetyLimits safetyLimits;
    QStringList restored;     // the data files now from the backup
    QStringList notInBackup;  // the data set's files the backup does not hold, left as they were
    // A failure after the replacement began whose undoing failed too: the
    // data folder is changed, and the replaced files wait in keptIn.
    bool dataChanged = false;
    QString keptIn;
    // The staging folder could not be removed after a restore that
    // succeeded.
    bool stagingLeft = false;
};

RestoreResult restoreBackup(const QString& backupFile, const QString& dataDir,
                            const RestoreOptions& options = {});

}  // namespace maintenance
