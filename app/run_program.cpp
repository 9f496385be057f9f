#include "app/run_program.h"

#include "app/start_up.h"
#include "platform/core/instance_lock.h"
#include "platform/core/private_folder.h"
#include "platform/ui/message_box.h"
#include "program/program.h"
#include "store/folder_change.h"
#include "store/record_store.h"
#include "store/tables.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

namespace app {

namespace {

// Tells why the program does not start past its lock; always ends the run.
int refuseStart(const platform::InstanceLock& lock) {
    if (lock.heldElsewhere())
        platform::messageBox(QStringLiteral("此程序正在运行。"), platform::box::Exclamation);
    else
        platform::messageBox(QStringLiteral("无法建立锁文件，程序不能运行：\n%1").arg(lock.path()),
                             platform::box::Stop);
    return 0;
}

// The data folder, when it is there but this user may not read or write it
// (or one of its record files), is no place to work in: the tables would
// refuse to open and be told as damaged. Returns what is in the way, or an
// empty text.
QString unusableDataPath(const QString& dataDir, bool withFiles) {
#ifdef Q_OS_UNIX
    const auto usable = [](const QString& path, int mode) {
        return ::access(QFile::encodeName(path).constData(), mode) == 0;
    };
    const QString folder = QDir::cleanPath(dataDir);
    if (!QFileInfo(folder).isDir()) return QString();  // made, or told, by the lock
    if (!usable(folder, R_OK | W_OK | X_OK)) return folder;
    if (!withFiles) return QString();
    // The record files (the settings file tells its own failure where it is
    // written).
    QStringList files;
    for (const char* name : {store::kCustomerFile, store::kRegionFile, store::kUserFile, store::kPersonFile})
        files << dataDir + QLatin1String(name) << store::companionPath(dataDir + QLatin1String(name));
    for (const QString& path : files)
        if (QFileInfo::exists(path) && !usable(path, R_OK | W_OK)) return path;
#else
    Q_UNUSED(dataDir);
    Q_UNUSED(withFiles);
#endif
    return QString();
}

int refuseData(const QString& path) {
    platform::messageBox(QStringLiteral("数据文件夹或其中的文件不能读写，程序不能运行：\n%1").arg(path),
                         platform::box::Stop);
    return 0;
}

}  // namespace

void protectProcess() {
#ifdef Q_OS_UNIX
    ::umask(077);
#endif
#ifdef Q_OS_LINUX
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
}

int runProgram() {
    protectProcess();
    // Hiding the main window to the tray must not end the program; it ends
    // only when a window asks for it.
    QApplication::setQuitOnLastWindowClosed(false);

    platform::InstanceLock guard(QStringLiteral("Mervale"));
    if (!guard.acquire()) return refuseStart(guard);

    Program program(QCoreApplication::applicationDirPath());
    // A data folder this user may not read and write is told as such, before
    // its lock (which could not be made in it) and after (the files).
    if (const QString blocked = unusableDataPath(program.dataDir(), false); !blocked.isEmpty())
        return refuseData(blocked);
    // One program per data folder, whatever runtime folder each was started
    // with: the lock inside the data folder (made for the owner alone when it
    // is missing). The customers in it are the owner's alone.
    platform::InstanceLock dataGuard(QStringLiteral(".dorvane"), program.dataDir());
    if (!dataGuard.acquire()) return refuseStart(dataGuard);
    if (const QString blocked = unusableDataPath(program.dataDir(), true); !blocked.isEmpty())
        return refuseData(blocked);
    platform::restrictFolderToOwner(program.dataDir());
    // A restore or an initialisation cut off (a kill, a power cut) is
    // finished or undone before any table is read, and the operator told.
    const store::Settlement settled = store::settleDataFolder(platform::openFolder(program.dataDir()));
    if (settled.blocked()) {
        platform::messageBox(settled.error, platform::box::Stop);
        return 0;
    }
    if (!settled.line().isEmpty()) platform::messageBox(settled.line(), platform::box::Information);

    QObject::connect(
        &program, &Program::endRequested, qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    StartUp startUp(program);
    startUp.start();
    QApplication::exec();
    return 0;
}

}  // namespace app
