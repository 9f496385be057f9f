#pragma once
// Keeps a second copy of the program from running: a lock file in the user's
// runtime folder, held with flock() for the life of the process. The system
// drops the lock when the process ends, however it ends.

#include <QString>

namespace platform {

class InstanceLock {
public:
    explicit InstanceLock(QString name, QString folder = defaultFolder());
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // True when this object now holds the lock (or already did).
    bool acquire();
    bool held() const { return fd_ >= 0; }
    void release();
    QString path() const;

    // The user's runtime folder ($XDG_RUNTIME_DIR, else the temporary folder),
    // unless overridden (tests do).
    static QString defaultFolder();
    static void overrideDefaultFolder(const QString& folder);

private:
    QString name_;
    QString folder_;
    int fd_ = -1;
};

}  // namespace platform
