#pragma once
// Files that are written whole or not at all, and survive a power cut once
// written.
//
// The new content goes to a temporary file in the target's folder (made for
// the owner alone, mode 0600), is put on disk, takes the target's name in one
// rename and the folder is put on disk after it. Until the rename the target
// stays exactly as it was; after any failure, or when the writer gives up,
// the temporary file is removed. A link in the target's place is replaced by
// the file, never written through.
//
// A failure is told with the file's path and the system's own reason ("No
// space left on device", "File too large" ...), so a full disk reads as one.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace platform {

class DurableFile {
public:
    explicit DurableFile(QString target);
    // Removes the temporary file unless commit() succeeded.
    ~DurableFile();
    DurableFile(const DurableFile&) = delete;
    DurableFile& operator=(const DurableFile&) = delete;

    // Makes the temporary file. False, with error(), when it cannot be made
    // (no such folder, no right to write there ...).
    bool open();
    bool isOpen() const { return fd_ >= 0; }
    // Appends bytes; false, with error(), unless all were written.
    bool write(QByteArrayView bytes);
    // The temporary file, for a library that writes a file by its name: it
    // may write it (or replace its content) before commit().
    QString temporaryPath() const;
    // Puts what was written on disk and gives it the target's name. False,
    // with error(), when anything fails; the target is then as it was and
    // the temporary file gone.
    bool commit();
    // Gives up: the temporary file is removed, the target stays as it was.
    void discard();

    const QString& target() const { return target_; }
    // What failed last: "<path>: <reason>".
    const QString& error() const { return error_; }

private:
    bool fail(const QString& path, int code);

    QString target_;
    QByteArray temporary_;  // its encoded path, empty when there is none
    int fd_ = -1;
    QString error_;
};

// Writes bytes as the whole new content of target, as DurableFile does.
// False with *error on failure (the target is then as it was).
bool writeFileDurably(const QString& target, QByteArrayView bytes, QString* error = nullptr);

// Waits until the renames and removals made in a folder are on disk. False
// when the folder cannot be opened or synced.
bool syncFolder(const QString& folder);
// The same for a folder already open as folderFd.
bool syncOpenFolder(int folderFd);

// The system's text for an error number, e.g. "No space left on device".
QString systemErrorText(int code);

}  // namespace platform
