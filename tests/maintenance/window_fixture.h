#pragma once
// The windows' tests: a full data folder (with the shipped SuperUser
// defaults), an advanced operator, cheap password hashing, and scripted
// message boxes and file dialogs.

#include "app/login/operators.h"
#include "app/login/password_hash.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/message_box.h"
#include "tests/maintenance/data_set.h"

#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace testsupport {

class WindowTest : public ::testing::Test {
protected:
    WindowTest() {
        login::setHashCost(login::HashCost::Minimum);
        QFile::copy(QStringLiteral(DORVANE_SOURCE_DIR "/data/superuser.ini"), d.run.data("superuser.ini"));
        login::appendOperator(d.program.table(store::kUserFile), QStringLiteral("bob"), QStringLiteral("pw"),
                              true);
        d.program.closeAllTables();
        d.program.currentOperator = QStringLiteral("bob");
        d.program.setOperatorLevel(app::OperatorLevel::Advanced);
    }
    ~WindowTest() override { login::setHashCost(login::HashCost::Interactive); }

    template <typename T>
    static T* child(QWidget* w, const char* name) {
        T* c = w->findChild<T*>(QString::fromUtf8(name));
        EXPECT_TRUE(c) << name;
        return c;
    }
    static void click(QWidget* w, const char* button) {
        QTest::mouseClick(child<QPushButton>(w, button), Qt::LeftButton);
    }
    static QString pathText(QWidget* w) { return child<QLineEdit>(w, "编辑框1")->text(); }
    static int progress(QWidget* w) { return child<QProgressBar>(w, "超级进度条1")->value(); }

    DataSet d;
    platform::ScriptedMessageBoxes boxes;
    platform::ScriptedFileDialogs dialogs;
};

}  // namespace testsupport
