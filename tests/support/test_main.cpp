// Runs the GoogleTest cases inside a QApplication. Every message box is
// scripted from the first line of main on, so no test can block on a modal box.
#include <gtest/gtest.h>

#include <QApplication>

#include "platform/file_dialog.h"
#include "platform/message_box.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::ScriptedMessageBoxes boxes;
    platform::ScriptedFileDialogs dialogs;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
