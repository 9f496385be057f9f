// A writer killed with SIGKILL in the middle of a run of appends and modifies
// leaves a record file and companion that open, pass SQLite's own integrity
// check and hold exactly the first m operations, where m is the last operation
// the writer reported done or the one after it.

#include "tests/store/file_checks.h"
#include "crash_ops.h"
#include "print_values.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <chrono>
#include <string>
#include <thread>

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
        ASSERT_NO_THROW(db.open(path));
        for (db.first(); !db.atEnd(); db.skip()) found.push_back(db.readAll());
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
        db.open(path, crashops::layout());
        db.appendAll(records);
    }
    const QString crashed = dir.filePath(QStringLiteral("crashed"));
    ASSERT_TRUE(QDir().mkdir(crashed));
    const QStringList names = {QStringLiteral("c.edb"), QStringLiteral("c.edb-journal"), QStringLiteral("c.edt"),
                               QStringLiteral("c.edt-journal")};
    QFile original(path);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray originalBytes = original.readAll();

    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &raw), SQLITE_OK);
    const QByteArray attach = "ATTACH DATABASE '" + QFile::encodeName(store::companionPath(path)) + "' AS edt";
    const QByteArray change = attach +
                              "; PRAGMA main.cache_size=10; PRAGMA edt.cache_size=10; BEGIN;"
                              "UPDATE main.records SET f1 = 'changed' || rid, f2 = hex(randomblob(200));"
                              "UPDATE edt.blobs SET f3 = randomblob(5000);";
    ASSERT_EQ(sqlite3_exec(raw, change.constData(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(raw);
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
        ASSERT_NO_THROW(db.open(copy));
        for (db.first(); !db.atEnd(); db.skip()) found.push_back(db.readAll());
    }
    EXPECT_TRUE(found == records) << "records found: " << found.size();
    EXPECT_EQ(integrityCheck(copy, SQLITE_OPEN_READWRITE), QStringLiteral("ok"));
    EXPECT_EQ(integrityCheck(store::companionPath(copy), SQLITE_OPEN_READWRITE), QStringLiteral("ok"));
    EXPECT_FALSE(QFile::exists(copy + QStringLiteral("-journal")));
    EXPECT_FALSE(QFile::exists(store::companionPath(copy) + QStringLiteral("-journal")));
}

INSTANTIATE_TEST_SUITE_P(Kills, DurabilityTest,
                         ::testing::Values(KillCase{5, 0}, KillCase{20, 1}, KillCase{40, 2},
                                           KillCase{60, 3}, KillCase{80, 5}, KillCase{100, 7},
                                           KillCase{120, 11}, KillCase{150, 13}),
                         [](const auto& info) {
                             return "After" + std::to_string(info.param.reportedBeforeKill) + "Plus" +
                                    std::to_string(info.param.delayMs) + "ms";
                         });

}  // namespace
