// A writer killed with SIGKILL in the middle of a run of appends and modifies
// leaves a record file and companion that open, pass SQLite's own integrity
// check and hold exactly the first m operations, where m is the last operation
// the writer reported done or the one after it.

#include "crash_ops.h"
#include "print_values.h"
#include "tests/store/file_checks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

using storetest::integrityCheck;

struct KillCase {
    int reportedBeforeKill;  // operations the writer has reported before the kill is timed
    int delayMs;             // then this long before SIGKILL
};

class DurabilityTest : public ::testing::TestWithParam<KillCase> {};

TEST_P(DurabilityTest, KilledWriterLeavesAPrefixOfItsOperations) {
    const KillCase c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("crash.edb"));

    QProcess writer;
    writer.start(QStringLiteral(STORE_CRASH_WRITER), {path, QStringLiteral("100000")});
    ASSERT_TRUE(writer.waitForStarted());
    QByteArray output;
    while (output.count('\n') < c.reportedBeforeKill && writer.state() == QProcess::Running) {
        writer.waitForReadyRead(1000);
        output += writer.readAllStandardOutput();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(c.delayMs));
    writer.kill();  // SIGKILL
    ASSERT_TRUE(writer.waitForFinished());
    ASSERT_EQ(writer.exitStatus(), QProcess::CrashExit) << writer.readAllStandardError().toStdString();
    output += writer.readAllStandardOutput();
    const QList<QByteArray> lines = output.trimmed().split('\n');
    const int reported = lines.last().toInt();
    ASSERT_GE(reported, c.reportedBeforeKill);

    std::vector<store::Values> found;
    {
        store::RecordStore db;
        store::Table t;
        ASSERT_NO_THROW(t = db.open(path));
        for (t.first(); !t.atEnd(); t.skip()) found.push_back(t.readAll());
    }
    EXPECT_EQ(integrityCheck(path, SQLITE_OPEN_READWRITE), QStringLiteral("ok"));
    EXPECT_EQ(integrityCheck(store::companionPath(path), SQLITE_OPEN_READWRITE), QStringLiteral("ok"));

    // Everything reported is there; at most the operation in flight is too.
    const std::vector<store::Values> before = crashops::stateAfter(reported);
    const std::vector<store::Values> after = crashops::stateAfter(reported + 1);
    EXPECT_TRUE(found == before || found == after)
        << "records found: " << found.size() << ", operations reported: " << reported;
}

// A snapshot of the files taken in the middle of a change, after SQLite has
// already written changed pages into both files: opening it rolls the change
// back in both.
TEST(InterruptedChangeTest, IsRolledBackInBothFilesOnOpen) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("c.edb"));
    const std::vector<store::Values> records = crashops::stateAfter(400);
    {
        store::RecordStore db;
        db.open(path, crashops::layout()).appendAll(records);
    }
    const QString crashed = dir.filePath(QStringLiteral("crashed"));
    ASSERT_TRUE(QDir().mkdir(crashed));
    const QStringList names = {QStringLiteral("c.edb"), QStringLiteral("c.edb-journal"),
                               QStringLiteral("c.edt"), QStringLiteral("c.edt-journal")};
    QFile original(path);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray originalBytes = original.readAll();

    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &raw), SQLITE_OK);
    const QByteArray attach =
        "ATTACH DATABASE '" + QFile::encodeName(store::companionPath(path)) + "' AS edt";
    const QByteArray change = attach +
                              "; PRAGMA main.cache_size=10; PRAGMA edt.cache_size=10; BEGIN;"
                              "UPDATE main.records SET f1 = 'changed' || rid, f2 = hex(randomblob(200));"
                              "UPDATE edt.blobs SET f3 = randomblob(5000);";
    ASSERT_EQ(sqlite3_exec(raw, change.constData(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(raw);
    for (const QString& name : names)
        ASSERT_TRUE(QFile::copy(dir.filePath(name), crashed + QLatin1Char('/') + name)) << name.toStdString();
    sqlite3_exec(raw, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(raw);

    QFile snapshot(crashed + QStringLiteral("/c.edb"));
    ASSERT_TRUE(snapshot.open(QIODevice::ReadOnly));
    ASSERT_NE(snapshot.readAll(), originalBytes) << "the change had not reached the file yet";
    snapshot.close();

    const QString copy = crashed + QStringLiteral("/c.edb");
    std::vector<store::Values> found;
    {
        store::RecordStore db;
        store::Table t;
        ASSERT_NO_THROW(t = db.open(copy));
        for (t.first(); !t.atEnd(); t.skip()) found.push_back(t.readAll());
    }
    EXPECT_TRUE(found == records) << "records found: " << found.size();
    EXPECT_EQ(integrityCheck(copy, SQLITE_OPEN_READWRITE), QStringLiteral("ok"));
    EXPECT_EQ(integrityCheck(store::companionPath(copy), SQLITE_OPEN_READWRITE), QStringLiteral("ok"));
    EXPECT_FALSE(QFile::exists(copy + QStringLiteral("-journal")));
    EXPECT_FALSE(QFile::exists(store::companionPath(copy) + QStringLiteral("-journal")));
}

// A purge or clear killed before any one of its writes and syncs (each
// stop in turn, until one run finishes) leaves files that open and hold the
// records before the removal or after it, and take the next change.
class InterruptedRemovalTest : public ::testing::TestWithParam<const char*> {};

TEST_P(InterruptedRemovalTest, LeavesTheRecordsBeforeOrAfterIt) {
    const QString how = QLatin1String(GetParam());
    const std::vector<store::Values> before = crashops::removal::before();
    const std::vector<store::Values> after =
        how == QLatin1String("purge") ? crashops::removal::purged() : std::vector<store::Values>();
    int stoppedBefore = 0, stoppedAfter = 0;
    long calls = -1;
    for (long stop = 1; calls < 0 && stop < 1000; ++stop) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("r.edb"));
        QProcess writer;
        writer.start(QStringLiteral(STORE_CRASH_WRITER),
                     {QStringLiteral("remove"), how, path, QString::number(stop)});
        ASSERT_TRUE(writer.waitForFinished(60000));
        const QByteArray out = writer.readAllStandardOutput().trimmed();
        if (writer.exitStatus() == QProcess::NormalExit) {
            ASSERT_EQ(writer.exitCode(), 0) << writer.readAllStandardError().toStdString();
            ASSERT_TRUE(out.startsWith("done ")) << out.toStdString();
            calls = out.mid(5).toLong();
        }

        std::vector<store::Values> found;
        std::vector<int> marked;
        {
            store::RecordStore db;
            store::Table t;
            ASSERT_NO_THROW(t = db.open(path)) << "stopped at call " << stop;
            for (t.first(); !t.atEnd(); t.skip()) {
                found.push_back(t.readAll());
                if (t.isDeleted()) marked.push_back(t.position());
            }
        }
        if (found == before) {
            ++stoppedBefore;
            EXPECT_EQ(marked, std::vector<int>(std::begin(crashops::removal::kMarked),
                                               std::end(crashops::removal::kMarked)));
        } else {
            EXPECT_TRUE(found == after) << "stopped at call " << stop << ": " << found.size() << " records";
            EXPECT_TRUE(marked.empty());
            ++stoppedAfter;
        }
        EXPECT_EQ(integrityCheck(path), QStringLiteral("ok"));
        EXPECT_EQ(integrityCheck(store::companionPath(path)), QStringLiteral("ok"));
        // A journal the writer had not finished (its header still blank) may
        // stay behind; SQLite ignores it, and the next change goes through.
        {
            store::RecordStore db;
            store::Table t = db.open(path);
            t.append(crashops::record(500, 500));
        }
        store::RecordStore db;
        store::Table t = db.open(path);
        t.goTo(t.count());
        EXPECT_TRUE(t.readAll() == crashops::record(500, 500)) << "stopped at call " << stop;
        EXPECT_EQ(t.count(), int(found.size()) + 1);
    }
    // The run finished, and the stops fell inside the removal: some before
    // its commit, the last after it.
    EXPECT_GT(calls, 0);
    EXPECT_GT(stoppedBefore, 0);
    EXPECT_GT(stoppedAfter, 0);
}

INSTANTIATE_TEST_SUITE_P(Removals, InterruptedRemovalTest, ::testing::Values("purge", "clear"),
                         [](const auto& info) { return std::string(info.param); });

// What no kill can show: a change reaches the disk before it is reported
// done. An append syncs each file's rollback journal twice (its records, then
// its header) before the file itself, syncs the journal that ties the two
// files' changes together, and the folder that holds the journals; and it
// leaves no journal behind.
TEST(DurabilitySettingsTest, AnAppendSyncsJournalsThenFilesAndLeavesNoJournal) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("r.edb"));
    QProcess writer;
    writer.start(QStringLiteral(STORE_CRASH_WRITER), {QStringLiteral("syncs"), path});
    ASSERT_TRUE(writer.waitForFinished(60000));
    ASSERT_EQ(writer.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(writer.exitCode(), 0) << writer.readAllStandardError().toStdString();
    const QStringList synced =
        QString::fromLocal8Bit(writer.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);

    const QString folder = QFileInfo(dir.path()).fileName();
    for (const QString file : {QStringLiteral("r.edb"), QStringLiteral("r.edt")}) {
        const QString journal = file + QStringLiteral("-journal");
        EXPECT_GE(synced.count(journal), 2) << synced.join(QLatin1Char(' ')).toStdString();
        EXPECT_GE(synced.count(file), 1) << synced.join(QLatin1Char(' ')).toStdString();
        EXPECT_LT(synced.indexOf(journal), synced.indexOf(file));
    }
    EXPECT_TRUE(std::any_of(synced.begin(), synced.end(), [](const QString& name) {
        return name.startsWith(QLatin1String("r.edb-mj"));
    })) << synced.join(QLatin1Char(' ')).toStdString();
    EXPECT_GE(synced.count(folder), 1);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList({QStringLiteral("r.edb"), QStringLiteral("r.edt")}));
}

INSTANTIATE_TEST_SUITE_P(Kills, DurabilityTest,
                         ::testing::Values(KillCase{5, 0}, KillCase{20, 1}, KillCase{40, 2}, KillCase{60, 3},
                                           KillCase{80, 5}, KillCase{100, 7}, KillCase{120, 11},
                                           KillCase{150, 13}),
                         [](const auto& info) {
                             return "After" + std::to_string(info.param.reportedBeforeKill) + "Plus" +
                                    std::to_string(info.param.delayMs) + "ms";
                         });

}  // namespace
