// Dorvane: start-up. One copy at a time; splash, login, then the main window.
#include "app/run_program.h"
#include "platform/ui/look.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    platform::applyProgramLook(application);
    return app::runProgram();
}
