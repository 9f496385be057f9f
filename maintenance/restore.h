#pragma once
// Restoring a data folder's data set from a backup file, or from a folder
// of data files (a safety copy an earlier restore kept), all or nothing.
//
// 1. The whole backup file is read into the staging folder: a folder made
//    new for this restore inside the data folder (".restore-" and a random
//    name, the owner's alone), so that it is on the data folder's disk and
//    nobody else's files can be in it. Each file is put on disk there and
//    checked: format, every checksum, every name, every record file opening
//    as a record file of its table and passing SQLite's integrity check.
//    A folder's data files are copied there and checked the same way.
//    Nothing of the data set has changed when any of it fails. Meanwhile a
//    desk whose shared tables are a database's writes them, from one
//    snapshot, as record files into the folder of replaced files below.
// 2. Each file of the backup replaces its namesake in the data folder by a
//    rename; the file it replaces is kept aside in a folder of the staging
//    folder. That folder, with the replaced files themselves, becomes the
//    safety copy: renamed into the safety folder in one step (copied there
//    when the safety folder is on another disk). Then the database's shared
//    tables are replaced in one transaction. When a step fails, every file
//    replaced so far is put back and the safety copy goes again.
// 3. The staging folder is removed.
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
    // data folder is changed, and the replaced files wait in keptIn (the
    // safety copy, when it could be kept).
    bool dataChanged = false;
    QString keptIn;
    // The staging folder could not be removed after a restore that
    // succeeded.
    bool stagingLeft = false;
};

// source: a backup file, or a folder holding data files by their names.
RestoreResult restoreBackup(const QString& source, const QString& dataDir,
                            const RestoreOptions& options = {});

}  // namespace maintenance
