#pragma once
// Small file-system steps shared by backup, restore and the safety copy:
// removing a folder tree without following links, putting a file or a
// folder's entries on disk, and the folders that sit beside the data folder.

#include <QString>

class QFile;

namespace maintenance {

// The folder that holds the data folder ("run/data/" -> "run"), without a
// trailing separator.
QString parentOfDataFolder(const QString& dataDir);
// The staging folder of a restore: "bak" beside the data folder.
QString StagingFolder(const QString& dataDir);
// Where safety copies go: "safety" beside the data folder.
QString safetyFolderFor(const QString& dataDir);

// Makes every missing level of a folder path; true when the folder is there.
bool MakeFolderPath(const QString& path);

// Removes path (a file, a link or a folder with everything in it; links are
// removed, never followed). A missing path is fine. Returns false and sets
// *error when something is left.
bool removeTree(const QString& path, QString* error = nullptr);

// Flushes the file's buffers and waits until its bytes are on disk.
bool syncFile(QFile& file);
// Flushes the file's buffers and starts writing what it holds to disk
// without waiting, so that the final syncFile() has little left to wait for.
void startWriteback(QFile& file);
// Writing big files: startWriteback() every kWritebackBytes.
inline constexpr qint64 kWritebackBytes = qint64(64) << 20;
// Waits until renames and removals in the folder are on disk.
void syncFolder(const QString& folder);

// Renames from to to, replacing a file at to in one step. False with *error
// on failure (nothing changed then).
bool renameReplacing(const QString& from, const QString& to, QString* error = nullptr);

// True when path is an existing regular file (not a folder, not a link to
// one).
bool isPlainFile(const QString& path);
// True when something (file, folder, link, even a dangling one) is at path.
bool somethingAt(const QString& path);

}  // namespace maintenance
