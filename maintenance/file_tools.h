#pragma once
// Small file-system steps shared by backup, restore and the safety copy:
// removing a folder tree without following links, putting a file or a
// folder's entries on disk, and the folders a restore and the safety copy
// use inside the data folder.
//
// A restore works through folder handles: the data folder, its staging
// folder and the safety folder are each opened once and every later step
// (making, renaming, linking, removing a file) names a file relative to the
// handle. A folder renamed or swapped for a link meanwhile is never reached
// by path again.

#include "platform/core/durable_file.h"
#include "platform/core/folder.h"
#include "store/folder_change.h"

#include <QString>
#include <QStringList>

#include <functional>

class QFile;

namespace maintenance {

// The safety copies' folder and the staging folders' names, as the
// journaled change of a data folder has them.
using store::kSafetyFolderName;
using store::kStagingPrefix;

// Where safety copies go: "safety" inside the data folder
// ("run/data/" -> "run/data/safety").
QString safetyFolderFor(const QString& dataDir);
// The staging folders of restores found in the data folder: while a restore
// runs, or left by one that could not finish.
QStringList stagingFoldersIn(const QString& dataDir);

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
using platform::syncFolder;

// Renames from to to, replacing a file at to in one step. False with *error
// on failure (nothing changed then).
bool renameReplacing(const QString& from, const QString& to, QString* error = nullptr);

// True when path is an existing regular file (not a folder, not a link to
// one).
bool isPlainFile(const QString& path);
// True when something (file, folder, link, even a dangling one) is at path.
bool somethingAt(const QString& path);

// --- Folders held by a handle ----------------------------------------------

using platform::copyFileAt;
using platform::createFileAt;
using platform::Folder;
using platform::isFolderAt;
using platform::isPlainFileAt;
using platform::linkAt;
using platform::makeFreshFolder;
using platform::namesIn;
using platform::openFolder;
using platform::openFolderAt;
using platform::openOwnFolder;
using platform::openPlainFileAt;
using platform::readFileAt;
using platform::removeEmptyFolderAt;
using platform::removeTreeAt;
using platform::renameAt;
using platform::sizeAt;
using platform::somethingAt;
using platform::writeFileAt;

}  // namespace maintenance
