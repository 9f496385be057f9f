#include "app/run_program.h"

#include "app/program.h"
#include "app/start_up.h"
#include "platform/core/instance_lock.h"
#include "platform/core/private_folder.h"
#include "platform/ui/message_box.h"

#include <QApplication>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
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
    // One program per data folder, whatever runtime folder each was started
    // with: the lock inside the data folder (made for the owner alone when it
    // is missing). The customers in it are the owner's alone.
    platform::InstanceLock dataGuard(QStringLiteral(".dorvane"), program.dataDir());
    if (!dataGuard.acquire()) return refuseStart(dataGuard);
    platform::restrictFolderToOwner(program.dataDir());

    QObject::connect(&program, &Program::endRequested, qApp, [] { QCoreApplication::exit(0); },
                     Qt::QueuedConnection);
    StartUp startUp(program);
    startUp.start();
    QApplication::exec();
    return 0;
}

}  // namespace app
