// Runs the GoogleTest cases inside a QApplication with the program's look.
// Every message box, file dialog and print is scripted from the first line of
// main on, so no test can block on a modal dialog or reach a printer.
#include "platform/ui/file_dialog.h"
#include "platform/ui/look.h"
#include "platform/ui/message_box.h"
#include "platform/ui/print_dialog.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::applyProgramLook(app);
    platform::ScriptedMessageBoxes boxes;
    platform::ScriptedFileDialogs dialogs;
    platform::ScriptedPrints prints;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
