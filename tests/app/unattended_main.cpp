// The real program for tests that start it as a process: every message box is
// written to standard error and answered with its first button instead of
// being shown, so a test never waits on a window. Built for the tests only;
// the shipped program shows its boxes.
#include "app/program_icon.h"
#include "app/run_program.h"
#include "platform/ui/look.h"
#include "platform/ui/message_box.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    platform::applyProgramLook(application);
    app::applyProgramIcon();
    platform::ScriptedMessageBoxes boxes;
    boxes.onBox([](const platform::MessageBoxRecord& box) {
        std::fprintf(stderr, "%s\n", box.text.toUtf8().constData());
        std::fflush(stderr);
    });
    return app::runProgram();
}
