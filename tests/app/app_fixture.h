#pragma once
// A fixture for the shell's tests: a temporary run directory with the shipped
// SuperUser defaults in data/, a Program over it, cheap (still real) password
// hashing, and scripted message boxes.

#include "app/login/operators.h"
#include "app/login/password_hash.h"
#include "platform/ui/message_box.h"
#include "program/program.h"
#include "store/tables.h"
#include "tests/support/run_dir.h"

#include <QFile>

#include <memory>

#include <gtest/gtest.h>

namespace apptest {

class AppTest : public ::testing::Test {
protected:
    AppTest() {
        login::setHashCost(login::HashCost::Minimum);
        QFile::copy(QStringLiteral(DORVANE_SOURCE_DIR "/data/superuser.ini"), run.data("superuser.ini"));
        program = std::make_unique<app::Program>(run.runDir(), run.registryFile());
    }
    ~AppTest() override { login::setHashCost(login::HashCost::Interactive); }

    // Appends an operator record the way the user management window does.
    void addOperator(const QString& name, const QString& password, bool advanced) {
        login::appendOperator(program->table(store::kUserFile), name, password, advanced);
    }
    void closeUserTable() { program->closeAllTables(); }

    testsupport::TempRunDir run;
    std::unique_ptr<app::Program> program;
    platform::ScriptedMessageBoxes boxes;
};

}  // namespace apptest
