#pragma once
// Keeps a second copy of the program from running: a lock file held with
// flock() for the life of the process. The system drops the lock when the
// process ends, however it ends.
//
// The program holds two: one per user in the user's runtime folder, and one
// per data folder inside it (".dorvane.lock"), so two copies never share one
// data folder, whatever runtime folders they were started with. A lock file
// is opened without following a link, and is made for the owner alone in a
// folder made for the owner alone. A lock file may be removed by its holder
// (releaseAndRemove()): a lock taken on a file that is no longer at its name
// is taken again on the file that is.

#include <QString>

namespace platform {

class InstanceLock {
public:
    explicit InstanceLock(QString name, QString folder = defaultFolder());
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // True when this object now holds the lock (or already did). False when
    // another process holds it, or the lock file cannot be made or opened
    // (a link in its place is never followed).
    bool acquire();
    bool held() const { return fd_ >= 0; }
    // True when the last acquire failed because another process holds the
    // lock (rather than because the lock file could not be made or opened).
    bool heldElsewhere() const { return heldElsewhere_; }
    // Which program holds it then ("dorvane", "dorvane-backup" ...): each
    // holder writes its name into the lock file. Empty when not known.
    QString holder() const { return holder_; }
    // Why the last acquire failed otherwise (the system's word).
    QString error() const { return error_; }
    // True when the lock held was taken on a lock file this object made.
    bool madeFile() const { return madeFile_; }
    void release();
    // Removes the lock file, then releases the lock: for a holder that made
    // the file and leaves nothing behind.
    void releaseAndRemove();
    QString path() const;

    // The user's runtime folder ($XDG_RUNTIME_DIR, or the one Qt makes for
    // the user). Without one, a folder in the user's own configuration
    // folder: never a fixed name in the shared temporary folder, where
    // another user could take the name first. Unless overridden (tests do).
    static QString defaultFolder();
    static void overrideDefaultFolder(const QString& folder);

private:
    QString name_;
    QString folder_;
    int fd_ = -1;
    bool heldElsewhere_ = false;
    bool madeFile_ = false;
    QString holder_;
    QString error_;
};

}  // namespace platform
