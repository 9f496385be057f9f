// A restore or an initialisation stopped at every durable step in turn (each
// rename, link, removal and sync), as a kill would stop it, or meeting a full
// disk at that step: once the data folder is opened again it holds exactly
// the old data set or exactly the new one, its record files open, no staging
// folder or journal is left, and a safety copy holds the old files exactly
// when the new set is in.
#include "tests/maintenance/cut_off.h"

#include "maintenance/backup.h"
#include "maintenance/initialisation.h"
#include "maintenance/restore.h"
#include "maintenance/safety_copy.h"
#include "program/program.h"
#include "store/record_file.h"
#include "tests/maintenance/data_set.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>

namespace {

using testsupport::copyTree;
using testsupport::DataSet;
using testsupport::dataState;
using testsupport::readAll;
using testsupport::runStoppedAt;
using testsupport::Stop;
using testsupport::writeAll;
using State = std::map<QString, QByteArray>;

enum class Operation { RestoreFile, RestoreFolder, Initialise };

const char* nameOf(Operation op) {
    switch (op) {
        case Operation::RestoreFile:
            return "restore from a backup file";
        case Operation::RestoreFolder:
            return "restore from a folder of data files";
        case Operation::Initialise:
            return "initialisation";
    }
    return "";
}

const char* const kTables[] = {store::kCustomerFile, store::kRegionFile, store::kUserFile,
                               store::kPersonFile};

bool isTableFile(const QString& name) {
    for (const char* t : kTables)
        if (name == QLatin1String(t) || name == store::companionPath(QLatin1String(t))) return true;
    return false;
}

// What an initialisation's new set is, whatever random pair ids its new
// record files got: each table file as its records and its last key.
State tablesAsRecords(const QString& dataDir, State state) {
    for (const char* t : kTables) {
        const QString name = QLatin1String(t);
        if (!state.count(name)) continue;
        try {
            const store::RecordFile f(QDir(dataDir).filePath(name));
            state[name] = QStringLiteral("records %1, last key %2").arg(f.count()).arg(f.lastKey()).toUtf8();
        } catch (const store::StoreError& e) {
            state[name] = QByteArray("does not open: ") + e.what();
        }
        const QString companion = store::companionPath(name);
        if (state.count(companion)) state[companion] = "companion";
    }
    return state;
}

// A data set to change (the old one), and what changes it (the new one):
// a backup and a folder of the data files as they were before the change.
class CutOffTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(maintenance::createBackup(d.run.dataDir(), backupFile()).ok);
        for (const QString& f : maintenance::BackupFileList())
            if (QFile::exists(d.run.data(f))) ASSERT_TRUE(QFile::copy(d.run.data(f), sourceFolder() + f));
        // The old set differs from the backup in every kind of file.
        d.addCustomer(QStringLiteral("新客户"), QStringLiteral("科技园"), QString(), QByteArray(3000, 'p'));
        d.program.table(store::kRegionFile).clear();
        platform::IniFile(d.program.settingsFile()).write("jbxx", "gsmc", QStringLiteral("改了"));
        writeAll(d.run.data(QStringLiteral("51.mid")), "MThd changed");
        QFile::remove(d.run.data(QStringLiteral("bqdy.grd")));
        d.program.closeAllTables();
        old_ = dataState(d.run.dataDir());
        oldRecords_ = tablesAsRecords(d.run.dataDir(), old_);
    }

    QString backupFile() const { return scratch_.filePath(QStringLiteral("new.wbak")); }
    QString sourceFolder() const {
        QDir().mkpath(scratch_.filePath(QStringLiteral("new")));
        return scratch_.filePath(QStringLiteral("new/"));
    }

    // Runs the operation on the run directory runDir; true when it
    // succeeded.
    bool run(Operation op, const QString& runDir) const {
        const QString dataDir = runDir + QStringLiteral("/data/");
        switch (op) {
            case Operation::RestoreFile:
                return maintenance::restoreBackup(backupFile(), dataDir).ok;
            case Operation::RestoreFolder:
                return maintenance::restoreBackup(sourceFolder(), dataDir).ok;
            case Operation::Initialise: {
                app::Program program(runDir, runDir + QStringLiteral("/user/registry.ini"));
                return maintenance::initialiseData(program).ok;
            }
        }
        return false;
    }

    // The new set: what the operation leaves when nothing stops it.
    State newState(Operation op, QTemporaryDir& place) const {
        const QString runDir = place.filePath(QStringLiteral("reference"));
        EXPECT_TRUE(copyTree(d.run.runDir(), runDir));
        EXPECT_TRUE(run(op, runDir));
        return stateFor(op, runDir + QStringLiteral("/data/"));
    }

    // The state to compare with the new set: an initialisation's tables as
    // their records.
    static State stateFor(Operation op, const QString& dataDir) {
        const State state = dataState(dataDir);
        return op == Operation::Initialise ? tablesAsRecords(dataDir, state) : state;
    }

    // What the data folder holds after settling, in words: "old", "new" or
    // what is wrong.
    std::string verdict(Operation op, const QString& dataDir, const State& fresh) const {
        const State exact = dataState(dataDir);
        const QStringList copies = maintenance::safetyCopies(maintenance::safetyFolderFor(dataDir));
        if (exact == old_) {
            if (!copies.isEmpty()) return "old set, but a safety copy was left";
            return "old";
        }
        if (stateFor(op, dataDir) != fresh) {
            std::string differs;
            for (const auto& [name, hash] : exact)
                if (!old_.count(name) || old_.at(name) != hash) differs += " " + name.toStdString();
            return "neither set; differs from the old one in:" + differs;
        }
        // The new set: its record files open, and the old files are in the
        // one safety copy, byte for byte.
        for (const char* t : kTables) {
            if (!QFile::exists(dataDir + QLatin1String(t))) continue;
            try {
                store::RecordFile f(dataDir + QLatin1String(t));
            } catch (const store::StoreError& e) {
                return std::string("new set, but ") + t + " does not open: " + e.what();
            }
        }
        if (copies.size() != 1) return "new set, with " + std::to_string(copies.size()) + " safety copies";
        const State kept = dataState(copies.first());
        for (const auto& [name, hash] : kept) {
            if (name == QLatin1String(store::kSafetyCopyMark)) continue;
            if (!old_.count(name) || old_.at(name) != hash)
                return "new set, but the safety copy's " + name.toStdString() + " is not the old file";
        }
        for (const auto& [name, hash] : old_)
            if (!kept.count(name) && (!exact.count(name) || exact.at(name) != hash))
                return "new set, but the old " + name.toStdString() + " is neither kept nor in place";
        return "new";
    }

    DataSet d;
    QTemporaryDir scratch_;
    State old_, oldRecords_;
};

// Killed at step 1, 2, ... N in turn, then opened as the program opens it.
TEST_F(CutOffTest, KilledAtAnyStepTheNextOpeningLeavesTheOldSetOrTheNewOne) {
    for (Operation op : {Operation::RestoreFile, Operation::RestoreFolder, Operation::Initialise}) {
        QTemporaryDir place;
        const State fresh = newState(op, place);
        ASSERT_NE(stateFor(op, d.run.dataDir()), fresh) << nameOf(op);
        int sawOld = 0, sawNew = 0, steps = 0;
        for (int at = 1; at < 1000; ++at) {
            const QString runDir = place.filePath(QStringLiteral("run%1").arg(at));
            ASSERT_TRUE(copyTree(d.run.runDir(), runDir));
            QString step;
            const Stop stop = runStoppedAt(
                at, [&] { run(op, runDir); }, &step);
            ASSERT_NE(stop, Stop::Failed) << nameOf(op) << " at step " << at;
            if (stop == Stop::Finished) break;
            steps = at;
            const QString dataDir = runDir + QStringLiteral("/data/");
            const store::Settlement settled = store::settleDataFolder(dataDir);
            ASSERT_FALSE(settled.blocked()) << settled.error.toStdString();
            const std::string v = verdict(op, dataDir, fresh);
            EXPECT_TRUE(v == "old" || v == "new")
                << nameOf(op) << ", killed after step " << at << " (" << step.toStdString() << "): " << v;
            (v == "new" ? sawNew : sawOld)++;
            // Opening it once more changes nothing.
            EXPECT_TRUE(store::settleDataFolder(dataDir).line().isEmpty());
            QDir(runDir).removeRecursively();
        }
        // Both ends were reached: the cut-offs early undo, the late ones finish.
        EXPECT_GT(steps, 20) << nameOf(op);
        EXPECT_GT(sawOld, 0) << nameOf(op);
        EXPECT_GT(sawNew, 0) << nameOf(op);
    }
}

// The child's own mount namespace with a small memory file system, for the
// full disk: a report of what it found, "unavailable: ..." when it cannot
// have one.
QByteArray inOwnFileSystem(const QString& mountPoint, const std::function<QByteArray()>& work) {
    int fds[2];
    if (::pipe(fds) != 0) return "unavailable: no pipe";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        QByteArray report;
        if (::unshare(CLONE_NEWNS) != 0)
            report = "unavailable: no mount namespace";
        else if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            report = "unavailable: mounts shared";
        else if (::mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs", 0,
                         "size=48m,mode=0700") != 0)
            report = "unavailable: cannot mount a memory file system";
        else
            report = work();
        (void)!::write(fds[1], report.constData(), std::size_t(report.size()));
        ::_exit(0);
    }
    ::close(fds[1]);
    QByteArray report;
    char buffer[4096];
    for (ssize_t got; (got = ::read(fds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, got);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status)) report += " (the child crashed)";
    return report;
}

// Fills the file system of folder until nothing more fits.
void fillDisk(const QString& folder) {
    QFile filler(QDir(folder).filePath(QStringLiteral("filler")));
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) return;
    const QByteArray block(64 * 1024, 'f');
    while (filler.write(block) == block.size()) {
    }
    const QByteArray byte(1, 'f');
    while (filler.write(byte) == 1) {
    }
}

// The disk fills up right after step 1, 2, ... N in turn; the operation goes
// on as it can, the space comes back, the folder is opened again.
TEST_F(CutOffTest, AFullDiskAtAnyStepLeavesTheOldSetOrTheNewOne) {
    if (::geteuid() != 0) GTEST_SKIP() << "a memory file system of its own needs root here";
    for (Operation op : {Operation::RestoreFile, Operation::Initialise}) {
        QTemporaryDir place;
        const State fresh = newState(op, place);
        const QString mountPoint = place.filePath(QStringLiteral("disk"));
        ASSERT_TRUE(QDir().mkpath(mountPoint));
        int sawOld = 0, sawNew = 0;
        for (int at = 1; at < 1000; ++at) {
            const QByteArray report = inOwnFileSystem(mountPoint, [&]() -> QByteArray {
                const QString runDir = mountPoint + QStringLiteral("/run");
                if (!copyTree(d.run.runDir(), runDir)) return "could not copy the data set";
                int n = 0;
                bool filled = false;
                platform::setDurableStepHook([&](const QString&) {
                    if (++n == at) {
                        fillDisk(mountPoint);
                        filled = true;
                    }
                });
                run(op, runDir);
                platform::setDurableStepHook({});
                if (!filled) return "finished";
                QFile::remove(QDir(mountPoint).filePath(QStringLiteral("filler")));
                const QString dataDir = runDir + QStringLiteral("/data/");
                const store::Settlement settled = store::settleDataFolder(dataDir);
                if (settled.blocked()) return "blocked: " + settled.error.toUtf8();
                return QByteArray::fromStdString(verdict(op, dataDir, fresh));
            });
            if (report.startsWith("unavailable")) GTEST_SKIP() << report.toStdString();
            if (report == "finished") break;
            EXPECT_TRUE(report == "old" || report == "new")
                << nameOf(op) << ", disk full after step " << at << ": " << report.toStdString();
            (report == "new" ? sawNew : sawOld)++;
        }
        EXPECT_GT(sawOld, 0) << nameOf(op);
        EXPECT_GT(sawNew, 0) << nameOf(op);
    }
}

}  // namespace
