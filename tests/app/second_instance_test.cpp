// The real program, started twice: the second copy is refused while the first
// runs, and a new start succeeds once the first has gone. The copies are the
// tests' unattended build of the program (its boxes answered on standard
// error); the shipped program answers no box by itself, whatever the
// environment says.
#include "platform/core/instance_lock.h"
#include "tests/support/run_dir.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class SecondInstance : public ::testing::Test {
protected:
    SecondInstance() {
        QDir(run.runDir()).mkpath(QStringLiteral("xdg-config"));
        QDir(run.runDir()).mkpath(QStringLiteral("xdg-runtime"));
        QFile::setPermissions(runtimeDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The program runs from a folder of its own, so its data/ is a temporary one.
        for (const auto& [from, to] : {std::pair{QStringLiteral(DORVANE_UNATTENDED), program()},
                                       std::pair{QStringLiteral(DORVANE_EXECUTABLE), shipped()}}) {
            EXPECT_TRUE(QFile::copy(from, to));
            QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        EXPECT_TRUE(QFile::copy(QStringLiteral(DORVANE_SOURCE_DIR "/data/superuser.ini"),
                                run.data(QStringLiteral("superuser.ini"))));
    }
    ~SecondInstance() override {
        for (QProcess* p : started_) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(10000);
            }
            delete p;
        }
    }
    QString program() const { return run.runDir() + QStringLiteral("/dorvane-unattended"); }
    QString shipped() const { return run.runDir() + QStringLiteral("/dorvane"); }
    QString runtimeDir() const { return run.runDir() + QStringLiteral("/xdg-runtime"); }
    QString registryFile() const { return run.runDir() + QStringLiteral("/xdg-config/Dorvane/registry.ini"); }

    QProcess* start(const QString& executable = {}) {
        auto* p = new QProcess;
        started_.push_back(p);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), run.runDir() + QStringLiteral("/xdg-config"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir());
        // What earlier builds of the program took as "answer every box": it
        // must change nothing now.
        env.insert(QStringLiteral("DORVANE_TEST_NONINTERACTIVE"), QStringLiteral("1"));
        p->setProcessEnvironment(env);
        p->start(executable.isEmpty() ? program() : executable, {});
        EXPECT_TRUE(p->waitForStarted(10000));
        return p;
    }
    // True once some process holds the guard (we cannot take it ourselves).
    // The probe takes the guard for a moment when it is free, and a program
    // starting in that moment is refused as a second copy: probe only while a
    // program is past its start or gone.
    bool guardHeld() const {
        platform::InstanceLock probe(QStringLiteral("Mervale"), runtimeDir());
        return !probe.acquire();
    }
    // The login window makes the SuperUser values on creation: past the splash.
    bool reachedLogin() const { return QFile::exists(registryFile()); }

    testsupport::TempRunDir run;
    std::vector<QProcess*> started_;
};

TEST_F(SecondInstance, IsRefusedWhileTheFirstRunsAndANewStartSucceedsAfterIt) {
    QProcess* first = start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return reachedLogin(); }, 30000));
    EXPECT_TRUE(guardHeld());
    ASSERT_EQ(first->state(), QProcess::Running);

    QProcess* second = start();
    ASSERT_TRUE(second->waitForFinished(30000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(
        QString::fromUtf8(second->readAllStandardError()).contains(QStringLiteral("此程序正在运行。")));
    EXPECT_EQ(first->state(), QProcess::Running);  // the first keeps running

    first->kill();
    ASSERT_TRUE(first->waitForFinished(10000));
    EXPECT_FALSE(guardHeld());

    QFile::remove(registryFile());
    QProcess* third = start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return reachedLogin(); }, 30000));
    EXPECT_TRUE(guardHeld());
    EXPECT_EQ(third->state(), QProcess::Running);
    EXPECT_FALSE(
        QString::fromUtf8(third->readAllStandardError()).contains(QStringLiteral("此程序正在运行。")));
}

TEST_F(SecondInstance, TheShippedProgramLetsNoEnvironmentAnswerItsBoxes) {
    QProcess* first = start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return reachedLogin(); }, 30000));
    EXPECT_TRUE(guardHeld());
    // The shipped program's refusal is a real box that waits for the user.
    QProcess* second = start(shipped());
    EXPECT_FALSE(second->waitForFinished(3000));
    EXPECT_EQ(second->state(), QProcess::Running);
    EXPECT_FALSE(
        QString::fromUtf8(second->readAllStandardError()).contains(QStringLiteral("此程序正在运行。")));
    EXPECT_EQ(first->state(), QProcess::Running);
}

}  // namespace
