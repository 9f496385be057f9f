// Dorvane: start-up. One copy at a time; splash, login, then the main window.
#include "app/run_program.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    return app::runProgram();
}
