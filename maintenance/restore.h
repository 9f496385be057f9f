#pragma once
// Restoring a data folder's data set from a backup file, or from a folder
// of data files (a safety copy an earlier restore kept), all or nothing.
//
// 1. Whatever an earlier restore or initialisation cut off left in the data
//    folder is settled first (see store/folder_change.h).
// 2. The whole backup file is read into the staging folder: a folder made
//    new for this restore inside the data folder (".restore-" and a random
//    name, the owner's alone), so that it is on the data folder's disk and
//    nobody else's files can be in it. Each file is put on disk there and
//    checked: format, every checksum, every name, every record file opening
//    as a record file of its table and passing SQLite's integrity check.
//    A folder's data files are copied there and checked the same way.
//    Nothing of the data set has changed when any of it fails. Meanwhile a
//    desk whose shared tables are a database's writes them, from one
//    snapshot, as record files into the folder of replaced files. The
//    restored settings file is made to name the desk's database, or none.
// 3. The files of the backup replace their namesakes in one journaled
//    change: a kill, a power cut or a full disk at any step leaves the old
//    set or the new one, whole, once the data folder is next opened. The
//    replaced files become the safety copy; the database's shared tables
//    and company information are replaced in one transaction of it.
//
// The data folder, the staging folder and the safety folder are opened once
// and used through their handles; the settings file too. A staging or safety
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
    Progress progress;
};

struct RestoreResult {
    bool ok = false;
    QString error;       // why not (for the log and the command line)
    QString settled;     // what settling an earlier cut-off change did, in one line; empty when nothing
    QString safetyCopy;  // the safety copy; empty when there was nothing to save
    // The safety copies left once this one was made and the oldest pruned,
    // and the limits kept to (the data folder's, as they were before the
    // restore).
    KeptCopies keptCopies;
    SafetyLimits safetyLimits;
    QStringList restored;     // the data files now from the backup
    QStringList notInBackup;  // the data set's files the backup does not hold, left as they were
    // A failure after the replacement began whose undoing failed too: the
    // data folder is changed, the replaced files wait in keptIn, and the
    // next opening of the data folder settles it.
    bool dataChanged = false;
    QString keptIn;
    // The staging folder or the journal could not be removed after a
    // restore that succeeded (the next opening of the data folder removes
    // them).
    bool stagingLeft = false;
};

// source: a backup file, or a folder holding data files by their names.
RestoreResult restoreBackup(const QString& source, const QString& dataDir,
                            const RestoreOptions& options = {});

}  // namespace maintenance
