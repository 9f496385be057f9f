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

#include <QString>
#include <QStringList>

#include <functional>

class QFile;

namespace maintenance {

// The safety copies' folder inside the data folder.
inline constexpr char kSafetyFolderName[] = "safety";
// How a restore's staging folder inside the data folder begins; the rest of
// its name is random, new for every restore.
inline constexpr char kStagingPrefix[] = ".restore-";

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

// An open folder. Move-only; the handle closes with it.
class Folder {
public:
    Folder() = default;
    Folder(int fd, QString path) : fd_(fd), path_(std::move(path)) {}
    ~Folder();
    Folder(Folder&& other) noexcept;
    Folder& operator=(Folder&& other) noexcept;
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // The path it was opened by, without a trailing separator: for messages.
    const QString& path() const { return path_; }
    QString filePath(const QString& name) const { return path_ + QLatin1Char('/') + name; }
    // A path that reaches name through this handle, whatever became of
    // path() meanwhile: for libraries that open files by path.
    QString handlePath(const QString& name) const;

private:
    int fd_ = -1;
    QString path_;
};

// Opens the folder at path; a link to a folder is followed (the data folder
// may be one). Not open, with *error, when it fails.
Folder openFolder(const QString& path, QString* error = nullptr);
// Opens the folder name in parent as this account's own, making it (owner
// only) when it is missing and make is set; *made tells whether it was made.
// Refused (not open, with *error) when name is a link, not a folder or
// another account's; a folder of this account that others may use is made
// the owner's alone.
Folder openOwnFolder(const Folder& parent, const QString& name, bool make, QString* error = nullptr,
                     bool* made = nullptr);
// Makes a new folder for the owner alone in parent, named prefix and random
// characters, and opens it.
Folder makeFreshFolder(const Folder& parent, const QString& prefix, QString* error = nullptr);

// Makes the file name in folder, new (never an existing file or a link) and
// for the owner alone; returns its descriptor, or -1 with *error.
int createFileAt(const Folder& folder, const QString& name, QString* error = nullptr);
// Renames fromName in from to toName in to, replacing a file there in one
// step.
bool renameAt(const Folder& from, const QString& fromName, const Folder& to, const QString& toName,
              QString* error = nullptr);
// Gives the file fromName in from a second name toName in to.
bool linkAt(const Folder& from, const QString& fromName, const Folder& to, const QString& toName);
// Removes name in folder (a file, a link, or a folder with everything in it,
// links never followed). A missing name is fine.
bool removeTreeAt(const Folder& folder, const QString& name, QString* error = nullptr);
// Removes the folder name in folder when it is empty.
void removeEmptyFolderAt(const Folder& folder, const QString& name);
// The same as isPlainFile() and somethingAt() for a name in folder.
bool isPlainFileAt(const Folder& folder, const QString& name);
bool somethingAt(const Folder& folder, const QString& name);
// True when name in folder is a folder itself (a link to one is not).
bool isFolderAt(const Folder& folder, const QString& name);
// The size of the file name in folder (a link is not followed); 0 when it
// cannot be told.
qint64 sizeAt(const Folder& folder, const QString& name);
// Copies the plain file fromName in from into a new file toName in to (for
// the owner alone, never over anything there) and puts it on disk; false
// with *error, and nothing left at toName, when it fails. afterBlock (when
// given) hears of the bytes copied, a block at a time.
bool copyFileAt(const Folder& from, const QString& fromName, const Folder& to, const QString& toName,
                QString* error = nullptr, const std::function<void(qint64 bytes)>& afterBlock = {});
// The names in folder (no "." or "..").
QStringList namesIn(const Folder& folder);
// Waits until renames and removals in the folder are on disk.
void syncFolder(const Folder& folder);

}  // namespace maintenance
