#pragma once
// Folders held by a handle, and the file steps taken inside them.
//
// A folder is opened once and every later step (making, opening, renaming,
// linking, removing a file) names a file relative to the handle, so a folder
// renamed or swapped for a link meanwhile is never reached by path again.
// Names are single path parts; links at a name are never followed.
//
// Every step that changes what is on disk (a rename, a link, a removal, a
// file or folder put on disk, a folder made) is announced to the durable
// step hook once it is done: tests stop a long operation at each such step
// in turn, as a power cut would, and check what is left.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace platform {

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
// Opens the folder name in parent for reading, without following a link at
// name and without changing it. Not open, with *error, when it fails.
Folder openFolderAt(const Folder& parent, const QString& name, QString* error = nullptr);
// Makes a new folder for the owner alone in parent, named prefix and random
// characters, and opens it.
Folder makeFreshFolder(const Folder& parent, const QString& prefix, QString* error = nullptr);

// Makes the file name in folder, new (never an existing file or a link) and
// for the owner alone; returns its descriptor, or -1 with *error.
int createFileAt(const Folder& folder, const QString& name, QString* error = nullptr);
// Opens the plain file name in folder for reading: a link is not followed,
// and the opening never waits (a pipe or a device at name is refused at
// once, as is anything but a plain file). Returns the descriptor, or -1 with
// *error; *size (when given) is the file's size as the open handle says.
int openPlainFileAt(const Folder& folder, const QString& name, qint64* size = nullptr,
                    QString* error = nullptr);
// Reads the whole plain file name in folder when it has at most maxBytes.
// False with *error otherwise (missing, a link, too big, unreadable).
bool readFileAt(const Folder& folder, const QString& name, qint64 maxBytes, QByteArray* bytes,
                QString* error = nullptr);
// Writes bytes as the whole new content of name in folder: a new file for
// the owner alone is written beside it, put on disk and renamed over name in
// one step, then the folder is put on disk. False with *error, name as it
// was, when anything fails.
bool writeFileAt(const Folder& folder, const QString& name, const QByteArray& bytes,
                 QString* error = nullptr);
// Puts the open file fd's content on disk; false with errno set when it fails.
bool syncFileDescriptor(int fd);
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
// Whether name in folder is a plain file, is anything at all (a dangling
// link too), is a folder itself (a link to one is not).
bool isPlainFileAt(const Folder& folder, const QString& name);
bool somethingAt(const Folder& folder, const QString& name);
bool isFolderAt(const Folder& folder, const QString& name);
// The size of the file name in folder (a link is not followed); 0 when it
// cannot be told.
qint64 sizeAt(const Folder& folder, const QString& name);
// Copies the plain file fromName in from into a new file toName in to (for
// the owner alone, never over anything there) and puts it on disk; false
// with *error, and nothing left at toName, when it fails. The file is opened
// as openPlainFileAt() opens it, and copied up to the size it had then: a
// file that grows meanwhile is refused. afterBlock (when given) hears of the
// bytes copied, a block at a time.
bool copyFileAt(const Folder& from, const QString& fromName, const Folder& to, const QString& toName,
                QString* error = nullptr, const std::function<void(qint64 bytes)>& afterBlock = {});
// Copies the first size bytes of the open file in (from its start) into a
// new file toName in to, as copyFileAt() does; a byte past size refuses the
// copy. shownFrom names the file in messages. in stays open.
bool copyOpenFile(int in, qint64 size, const QString& shownFrom, const Folder& to, const QString& toName,
                  QString* error = nullptr, const std::function<void(qint64 bytes)>& afterBlock = {});
// The names in folder (no "." or "..").
QStringList namesIn(const Folder& folder);
// Puts the renames and removals in the folder on disk; false when it fails.
bool syncFolder(const Folder& folder);

// --- The durable step hook (a test seam) --------------------------------------

// Called with a short description after each step that changes what is on
// disk; none is set outside tests.
using DurableStepHook = std::function<void(const QString& step)>;
void setDurableStepHook(DurableStepHook hook);
// Announces a durable step taken elsewhere (a database commit ...).
void durableStep(const QString& step);

}  // namespace platform
