#pragma once
// Making a backup of a data folder's data set into one backup file.
//
// The file is written under a temporary name beside the target (new, for
// the owner alone), put on disk, read back and checked, and only then
// renamed to the target: a backup that fails never touches an older backup
// of the same name. Record files are
// read while a read lock holds them (the same lock the program's own reads
// take), so no change can be half in a copy; the program's windows go on
// working with the files open.

#include "maintenance/unpack.h"

#include <QString>
#include <QStringList>

namespace maintenance {

struct BackupOptions {
    // Every record file must open as a record file of its table (with the
    // companion it needs) before it goes in: a backup that restore would
    // refuse is never made. The safety copy before a restore takes the files
    // as they are instead.
    bool checkRecordFiles = true;
    int level = kDefaultLevel;
    Progress progress;
};

struct BackupResult {
    bool ok = false;
    QString error;        // why not (for the log and the command line)
    QStringList files;    // the data set's files the backup holds
    QStringList missing;  // the data set's files that were not in the data folder
};

// Backs up dataDir's data set (BackupFileList(), each record file with its
// companion) into target, making target's folder when needed. A missing
// file is left out and named in missing; a data folder with none of the
// files gives no backup.
BackupResult createBackup(const QString& dataDir, const QString& target, const BackupOptions& options = {});

// The same into the file name of an open folder (the target's folder is
// never looked up by path again).
BackupResult createBackupIn(const QString& dataDir, const Folder& folder, const QString& name,
                            const BackupOptions& options = {});

// Rolls back a change that a crash left half done in the record file main
// and its companion (empty when it has none), as the next opening of them
// would, so that the files hold what was last committed; waits for a writer
// of another program to finish. False when they cannot be opened and locked
// as record files; they are left as they are then.
bool settleRecordFile(const QString& main, const QString& companion);

}  // namespace maintenance
