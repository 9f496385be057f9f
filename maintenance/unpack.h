#pragma once
// Reading a backup file back: checked from its first byte to its last, and
// the data set's files written into a staging folder only as far as the
// file proves sound.

#include "maintenance/backup_format.h"
#include "maintenance/file_tools.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <future>
#include <map>
#include <vector>

namespace maintenance {

// Reports how far a long step is, 0 to 100.
using Progress = std::function<void(int percent)>;

struct Unpacked {
    // The data set's files the backup holds: name in the data folder -> a
    // path that reaches the file written through the folder's handle. The
    // file has the same name in the folder.
    std::map<QString, QString> files;
    // Entries with safe names that are not files of the data set; they are
    // checked but not written.
    QStringList others;
    // SQLite's integrity check of each record file and companion, started
    // as soon as its bytes are written, while they go to disk and the next
    // entries are read; checkUnpacked() waits for them.
    std::vector<std::future<void>> integrityChecks;
};

// What a restore leaves free on the disk it writes to, at the least.
inline constexpr quint64 kDiskMarginBytes = quint64(16) << 20;

// Reads the whole backup file: its format, every checksum, every name (an
// unsafe name, or one that repeats another in any letter case, refuses the
// file), every length against the bound of its file and against the room on
// the folder's disk (the whole backup's before anything is written, where
// the file tells it; each entry's before it is written), leaving
// kDiskMarginBytes free. The data set's
// files are written into folder (which the caller made new) by their names
// in the data folder ("bak\khb.edb" -> folder/khb.edb), each new and for the
// owner alone, and put on disk before this returns. Throws FormatError;
// folder may then hold part of the files and is the caller's to remove.
Unpacked unpackBackup(const QString& file, const Folder& folder, const Progress& progress = {});

// Reads a folder of data files (a safety copy that a restore kept, or any
// folder holding files of the data set by their names) the way
// unpackBackup() reads a backup: each file of the data set found there is
// opened without following a link and without waiting (a link, a pipe or
// anything else but a plain file at a data file's name refuses the folder),
// checked on its open handle against the bound of its file and the room on
// the disk, and copied into folder up to the size that was checked (a file
// that grows meanwhile refuses the folder), new and for the owner alone, and
// put on disk. Other names are left out. Throws FormatError; folder may then
// hold part of the files and is the caller's to remove.
Unpacked copyDataFolder(const QString& sourceDir, const Folder& folder, const Progress& progress = {});

// Checks what unpackBackup() or copyDataFolder() gave: at least one file of the data set, each
// record file opening as a record file of its table with the companion it
// needs and passing SQLite's integrity check (its companion too), no
// companion without its record file, and the settings file, templates and
// music as checkPlainDataFile() checks them. Throws FormatError.
void checkUnpacked(Unpacked& unpacked);

// Reads the whole backup file and checks format, checksums and names
// without writing anything. Returns the data set's files it holds. Throws
// FormatError.
QStringList readThrough(const QString& file, const Progress& progress = {});

struct VerifyResult {
    bool ok = false;
    QString error;
    QStringList files;  // the data set's files the backup holds
};
// What a restore checks before it changes anything, with no data folder
// involved: unpacks into a temporary folder under scratchDir (the system's
// temporary folder when empty), opens the record files, and removes it all.
VerifyResult verifyBackup(const QString& file, const QString& scratchDir = {}, const Progress& progress = {});

}  // namespace maintenance
