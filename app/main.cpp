// Dorvane: start-up. One copy at a time; splash, login, then the main window.
//
// DORVANE_TEST_NONINTERACTIVE=1 (for the program's own tests only): message
// boxes are written to standard error and answered with their first button
// instead of being shown, so a test can run the real program unattended.
#include "app/application.h"
#include "app/program.h"
#include "app/start_up.h"
#include "platform/instance_lock.h"
#include "platform/message_box.h"

#include <cstdio>
#include <optional>

int main(int argc, char** argv) {
    app::Application application(argc, argv);
    // Hiding the main window to the tray must not end the program; it ends
    // only when a window asks for it.
    application.setQuitOnLastWindowClosed(false);

    std::optional<platform::ScriptedMessageBoxes> unattended;
    if (qEnvironmentVariable("DORVANE_TEST_NONINTERACTIVE") == QLatin1String("1")) {
        unattended.emplace();
        unattended->onBox([](const platform::MessageBoxRecord& box) {
            std::fprintf(stderr, "%s\n", box.text.toUtf8().constData());
            std::fflush(stderr);
        });
    }

    platform::InstanceLock guard(QStringLiteral("Mervale"));
    if (!guard.acquire()) {
        platform::messageBox(QStringLiteral("此程序正在运行。"), platform::box::Exclamation);
        return 0;
    }

    app::Program program(QCoreApplication::applicationDirPath());
    program.setEndHandler([] { QCoreApplication::exit(0); });
    app::StartUp startUp(program);
    startUp.start();
    application.exec();
    return 0;
}
