#include "app/run_program.h"

#include "app/program.h"
#include "app/start_up.h"
#include "platform/core/instance_lock.h"
#include "platform/ui/message_box.h"

#include <QApplication>

namespace app {

int runProgram() {
    // Hiding the main window to the tray must not end the program; it ends
    // only when a window asks for it.
    QApplication::setQuitOnLastWindowClosed(false);

    platform::InstanceLock guard(QStringLiteral("Mervale"));
    if (!guard.acquire()) {
        platform::messageBox(QStringLiteral("此程序正在运行。"), platform::box::Exclamation);
        return 0;
    }

    Program program(QCoreApplication::applicationDirPath());
    QObject::connect(&program, &Program::endRequested, qApp, [] { QCoreApplication::exit(0); },
                     Qt::QueuedConnection);
    StartUp startUp(program);
    startUp.start();
    QApplication::exec();
    return 0;
}

}  // namespace app
