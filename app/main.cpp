// Dorvane: start-up. One copy at a time; splash, login, then the main window.
#include "app/program_icon.h"
#include "app/run_program.h"
#include "platform/ui/look.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    platform::applyProgramLook(application);
    app::applyProgramIcon();
    return app::runProgram();
}
