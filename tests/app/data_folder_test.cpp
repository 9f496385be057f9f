// One program per data folder, and the data the owner's alone. Two copies of
// the real program started with different runtime folders on one data
// folder: the second is refused with the box of a second copy, while a copy
// on another data folder runs. A started program makes its files for its
// owner alone and restricts the data folder to its owner, however lax the
// umask it was started with; it leaves no core dump. A restore cut off on its
// way is settled before anything is read.
#include "app/run_program.h"
#include "platform/core/instance_lock.h"
#include "store/folder_change.h"
#include "tests/support/run_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

int modeOf(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return -1;
    return int(st.st_mode & 07777);
}

// A run directory with its own copy of the tests' unattended program (its
// boxes answered on standard error), its data/ folder with the shipped
// SuperUser defaults, a configuration folder and runtime folders.
class RunFolder {
public:
    RunFolder() {
        QDir(run.runDir()).mkpath(QStringLiteral("xdg-config"));
        EXPECT_TRUE(QFile::copy(QStringLiteral(DORVANE_UNATTENDED), program()));
        QFile::setPermissions(program(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        EXPECT_TRUE(QFile::copy(QStringLiteral(DORVANE_SOURCE_DIR "/data/superuser.ini"),
                                run.data(QStringLiteral("superuser.ini"))));
    }
    QString program() const { return run.runDir() + QStringLiteral("/dorvane-unattended"); }
    QString dataDir() const { return run.dataDir(); }
    QString configDir() const { return run.runDir() + QStringLiteral("/xdg-config"); }
    QString registryFile() const { return configDir() + QStringLiteral("/Dorvane/registry.ini"); }
    // A runtime folder of its own for each copy started.
    QString runtimeDir(const QString& name) const {
        const QString dir = run.runDir() + QStringLiteral("/xdg-runtime-") + name;
        QDir().mkpath(dir);
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return dir;
    }
    // True once some process holds the data folder's lock.
    bool dataFolderLocked() const {
        platform::InstanceLock probe(QStringLiteral(".dorvane"), dataDir());
        return !probe.acquire();
    }
    // The login window makes the SuperUser values on creation: past the splash.
    bool reachedLogin() const { return QFile::exists(registryFile()); }

    testsupport::TempRunDir run;
};

class DataFolder : public ::testing::Test {
protected:
    ~DataFolder() override {
        for (QProcess* p : started_) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(10000);
            }
            delete p;
        }
    }

    QProcess* start(const RunFolder& folder, const QString& runtime) {
        auto* p = new QProcess;
        started_.push_back(p);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.configDir());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder.runtimeDir(runtime));
        p->setProcessEnvironment(env);
        p->start(folder.program(), {});
        EXPECT_TRUE(p->waitForStarted(10000));
        return p;
    }

    std::vector<QProcess*> started_;
};

TEST_F(DataFolder, ASecondProgramOnTheSameDataFolderIsRefusedWhateverItsRuntimeFolder) {
    RunFolder folder;
    QProcess* first = start(folder, QStringLiteral("a"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return folder.dataFolderLocked() && folder.reachedLogin(); }, 30000));

    QProcess* second = start(folder, QStringLiteral("b"));
    ASSERT_TRUE(second->waitForFinished(30000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(
        QString::fromUtf8(second->readAllStandardError()).contains(QStringLiteral("此程序正在运行。")));
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_EQ(modeOf(folder.dataDir() + QStringLiteral(".dorvane.lock")), 0600);

    // A copy on a data folder of its own runs beside the first.
    RunFolder other;
    QProcess* third = start(other, QStringLiteral("c"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return other.dataFolderLocked() && other.reachedLogin(); }, 30000));
    EXPECT_EQ(third->state(), QProcess::Running);
    EXPECT_FALSE(
        QString::fromUtf8(third->readAllStandardError()).contains(QStringLiteral("此程序正在运行。")));

    // Once the first has gone, its data folder takes a program again.
    first->kill();
    ASSERT_TRUE(first->waitForFinished(10000));
    EXPECT_FALSE(folder.dataFolderLocked());
    QFile::remove(folder.registryFile());
    QProcess* fourth = start(folder, QStringLiteral("b"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return folder.dataFolderLocked() && folder.reachedLogin(); }, 30000));
    EXPECT_EQ(fourth->state(), QProcess::Running);
}

TEST_F(DataFolder, ALockThatCannotBeMadeIsToldAsSuchAndNotAsASecondCopy) {
    RunFolder folder;
    // A file where the data folder belongs: no lock can be made in it.
    ASSERT_TRUE(QDir(folder.dataDir()).removeRecursively());
    QFile blocker(QDir::cleanPath(folder.dataDir()));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QProcess* program = start(folder, QStringLiteral("a"));
    ASSERT_TRUE(program->waitForFinished(30000));
    EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program->exitCode(), 0);
    const QString told = QString::fromUtf8(program->readAllStandardError());
    EXPECT_TRUE(told.contains(QStringLiteral("无法建立锁文件，程序不能运行：\n") + folder.dataDir() +
                              QStringLiteral(".dorvane.lock")))
        << told.toStdString();
    EXPECT_FALSE(told.contains(QStringLiteral("此程序正在运行。")));
    EXPECT_FALSE(folder.reachedLogin());
}

TEST_F(DataFolder, TheProgramsFilesAreTheOwnersAloneWhateverTheUmask) {
    RunFolder folder;
    ASSERT_EQ(::chmod(QFile::encodeName(folder.dataDir()).constData(), 0755), 0);
    const mode_t previous = ::umask(022);
    QProcess* program = start(folder, QStringLiteral("a"));
    ::umask(previous);
    const QString users = folder.dataDir() + QStringLiteral("yhb.edb");
    ASSERT_TRUE(QTest::qWaitFor([&] { return folder.reachedLogin() && QFile::exists(users); }, 30000));
    ASSERT_EQ(program->state(), QProcess::Running);

    EXPECT_EQ(modeOf(folder.dataDir()), 0700);
    EXPECT_EQ(modeOf(users), 0600);
    EXPECT_EQ(modeOf(folder.registryFile()), 0600);
    EXPECT_EQ(modeOf(folder.configDir() + QStringLiteral("/Dorvane")), 0700);
    QFile status(QStringLiteral("/proc/%1/status").arg(program->processId()));
    ASSERT_TRUE(status.open(QIODevice::ReadOnly));
    EXPECT_TRUE(status.readAll().contains("Umask:\t0077"));
}

// A restore cut off on its way (a kill, a power cut) is undone before the
// program reads anything, and the operator told in one line; a journal that
// cannot be trusted stops the start, said why.
TEST_F(DataFolder, ARestoreCutOffIsSettledBeforeTheProgramReadsAnything) {
    RunFolder folder;
    store::FolderChange change;
    change.id = QStringLiteral("0123456789abcdef0123456789abcdef");
    change.staging = QStringLiteral(".restore-AbCdEfGh1234");
    change.safetyCopy = QStringLiteral("20261214-101010-恢复前");
    change.files = {{QStringLiteral("khda.ini"), true, true}};
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    };
    const QString settings = folder.dataDir() + QStringLiteral("khda.ini");
    ASSERT_TRUE(write(settings, "[jbxx]\r\ngsmc=from the backup\r\n"));
    ASSERT_TRUE(write(folder.dataDir() + change.staging + QStringLiteral("/replaced/khda.ini"),
                      "[jbxx]\r\ngsmc=as it was\r\n"));
    ASSERT_TRUE(write(folder.dataDir() + QLatin1String(store::kJournalFile), store::journalText(change)));
    QProcess* program = start(folder, QStringLiteral("a"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return folder.reachedLogin(); }, 30000));
    EXPECT_TRUE(QString::fromUtf8(program->readAllStandardError())
                    .contains(QStringLiteral("上次被中断的数据恢复已经撤销，数据仍是数据恢复之前的样子。")));
    QFile restored(settings);
    ASSERT_TRUE(restored.open(QIODevice::ReadOnly));
    EXPECT_EQ(restored.readAll(), QByteArray("[jbxx]\r\ngsmc=as it was\r\n"));
    EXPECT_FALSE(QFile::exists(folder.dataDir() + QLatin1String(store::kJournalFile)));
    EXPECT_FALSE(QFile::exists(folder.dataDir() + change.staging));

    RunFolder damaged;
    ASSERT_TRUE(write(damaged.dataDir() + QLatin1String(store::kJournalFile), "not a journal"));
    QProcess* refused = start(damaged, QStringLiteral("b"));
    ASSERT_TRUE(refused->waitForFinished(30000));
    EXPECT_EQ(refused->exitCode(), 0);
    EXPECT_TRUE(
        QString::fromUtf8(refused->readAllStandardError()).contains(QLatin1String(store::kJournalFile)));
    EXPECT_FALSE(damaged.reachedLogin());
}

TEST(ProtectProcess, MakesFilesOwnerOnlyAndLeavesNoCoreDump) {
    int results[2];
    ASSERT_EQ(::pipe(results), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::umask(022);
        app::protectProcess();
        const mode_t mask = ::umask(0);
        const int answer[2] = {int(mask), ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0)};
        (void)!::write(results[1], answer, sizeof answer);
        ::_exit(0);
    }
    int answer[2] = {-1, -1};
    ASSERT_EQ(::read(results[0], answer, sizeof answer), ssize_t(sizeof answer));
    ::waitpid(child, nullptr, 0);
    ::close(results[0]);
    ::close(results[1]);
    EXPECT_EQ(answer[0], 077);
    EXPECT_EQ(answer[1], 0);
}

}  // namespace
