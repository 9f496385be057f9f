// A record file replaced as a whole (a copy out over it, a new empty file
// over it) by a writer that is killed between any two steps of the
// replacement, or at any moment of a run of replacements: the next open finds
// the older records or the newer ones, never an empty or mixed table, and no
// temporary file is left beside them. Every file the store makes is for its
// owner alone.

#include "crash_ops.h"
#include "print_values.h"
#include "store/record_file.h"
#include "tests/store/file_checks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <sqlite3.h>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

using storetest::integrityCheck;

// Files of the folder that a replacement writes on its way.
QStringList temporaries(const QString& folder) {
    return QDir(folder).entryList(
        {QStringLiteral("*.dvtmp"), QStringLiteral("*.dvnew"), QStringLiteral("*-journal")},
        QDir::Files | QDir::Hidden);
}

std::vector<store::Values> textOnly(const std::vector<store::Values>& records) {
    std::vector<store::Values> out;
    for (const store::Values& v : records) out.push_back({v[0], v[1]});
    return out;
}

struct Found {
    int fields = 0;
    std::vector<store::Values> records;
};

// Opens the target as the program does and reads every record.
Found readTarget(const QString& path) {
    Found found;
    store::RecordStore db;
    store::Table t = db.open(path);
    found.fields = t.fieldCount();
    for (t.first(); !t.atEnd(); t.skip()) found.records.push_back(t.readAll());
    return found;
}

int modeOf(const QString& path) {
#ifdef Q_OS_UNIX
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
    return int(st.st_mode & 07777);
#else
    Q_UNUSED(path);
    return 0600;
#endif
}

struct StopCase {
    const char* how;  // the writer's way of replacing
    int stopAt;       // the rename it is killed before; 0: not killed
    bool newer;       // whether the newer records are expected
};

class ReplaceStopTest : public ::testing::TestWithParam<StopCase> {};

TEST_P(ReplaceStopTest, LeavesTheOlderOrTheNewerTableAndNoTemporaries) {
    const StopCase c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcess writer;
    writer.start(QStringLiteral(STORE_CRASH_WRITER), {QStringLiteral("replace"), QString::fromLatin1(c.how),
                                                      dir.path(), QString::number(c.stopAt)});
    ASSERT_TRUE(writer.waitForFinished(60000));
    if (c.stopAt > 0) {
        ASSERT_EQ(writer.exitStatus(), QProcess::CrashExit) << writer.readAllStandardError().toStdString();
    } else {
        ASSERT_EQ(writer.exitStatus(), QProcess::NormalExit);
        ASSERT_EQ(writer.exitCode(), 0) << writer.readAllStandardError().toStdString();
    }
    const QString target = dir.filePath(QStringLiteral("t.edb"));
    const QStringList leftBehind = temporaries(dir.path());
    if (c.stopAt > 0) {
        EXPECT_FALSE(leftBehind.isEmpty()) << "the writer was not stopped inside the replacement";
    }

    Found found;
    ASSERT_NO_THROW(found = readTarget(target)) << leftBehind.join(QLatin1Char(' ')).toStdString();
    const QString how = QString::fromLatin1(c.how);
    Found expected{int(crashops::layout().size()), crashops::replace::before()};
    if (c.newer && how == QLatin1String("copy")) expected.records = crashops::replace::after();
    if (c.newer && how == QLatin1String("copy-text")) expected = {2, textOnly(crashops::replace::after())};
    if (c.newer && how == QLatin1String("create")) expected.records.clear();
    EXPECT_EQ(found.fields, expected.fields);
    EXPECT_TRUE(found.records == expected.records)
        << "records found: " << found.records.size() << ", expected: " << expected.records.size()
        << ", left behind by the writer: " << leftBehind.join(QLatin1Char(' ')).toStdString();

    EXPECT_TRUE(temporaries(dir.path()).isEmpty())
        << temporaries(dir.path()).join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(integrityCheck(target), QStringLiteral("ok"));
    EXPECT_EQ(modeOf(target), 0600);
    if (found.fields == int(crashops::layout().size())) {
        EXPECT_EQ(integrityCheck(store::companionPath(target)), QStringLiteral("ok"));
        EXPECT_EQ(modeOf(store::companionPath(target)), 0600);
    }
}

// A copy with byte arrays renames four times: the new companion and the new
// record file to their finished names (the second is the step from which the
// replacement counts), then each over its older namesake. A copy without byte
// arrays renames its record file twice; a new empty file is written as a copy
// is.
INSTANTIATE_TEST_SUITE_P(
    Steps, ReplaceStopTest,
    ::testing::Values(StopCase{"copy", 1, false}, StopCase{"copy", 2, false}, StopCase{"copy", 3, true},
                      StopCase{"copy", 4, true}, StopCase{"copy", 0, true}, StopCase{"copy-text", 1, false},
                      StopCase{"copy-text", 2, true}, StopCase{"copy-text", 0, true},
                      StopCase{"create", 1, false}, StopCase{"create", 2, false}, StopCase{"create", 3, true},
                      StopCase{"create", 4, true}, StopCase{"create", 0, true}),
    [](const auto& info) {
        std::string name = info.param.how;
        std::erase(name, '-');
        return name + (info.param.stopAt ? "StoppedBeforeRename" + std::to_string(info.param.stopAt)
                                         : std::string("NotStopped"));
    });

struct KillCase {
    int copiesBeforeKill;  // copies the writer has reported before the kill is timed
    int delayMs;           // then this long before SIGKILL
};

class ReplaceKillTest : public ::testing::TestWithParam<KillCase> {};

TEST_P(ReplaceKillTest, AWriterKilledInARunOfCopiesLeavesOneOfThemWhole) {
    const KillCase c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcess writer;
    writer.start(QStringLiteral(STORE_CRASH_WRITER),
                 {QStringLiteral("replace"), QStringLiteral("loop"), dir.path(), QStringLiteral("0")});
    ASSERT_TRUE(writer.waitForStarted());
    QByteArray output;
    while (output.count('\n') < c.copiesBeforeKill && writer.state() == QProcess::Running) {
        writer.waitForReadyRead(1000);
        output += writer.readAllStandardOutput();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(c.delayMs));
    writer.kill();
    ASSERT_TRUE(writer.waitForFinished());
    ASSERT_EQ(writer.exitStatus(), QProcess::CrashExit) << writer.readAllStandardError().toStdString();
    output += writer.readAllStandardOutput();
    const int reported = output.trimmed().split('\n').last().toInt();
    ASSERT_GE(reported, c.copiesBeforeKill);

    const QString target = dir.filePath(QStringLiteral("t.edb"));
    Found found;
    ASSERT_NO_THROW(found = readTarget(target));
    // The last copy reported is there, or the one after it.
    const auto copy = [](int k) { return k % 2 ? crashops::replace::after() : crashops::replace::before(); };
    EXPECT_TRUE(found.records == copy(reported) || found.records == copy(reported + 1))
        << "records found: " << found.records.size() << ", copies reported: " << reported;
    EXPECT_TRUE(temporaries(dir.path()).isEmpty())
        << temporaries(dir.path()).join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(integrityCheck(target), QStringLiteral("ok"));
    EXPECT_EQ(integrityCheck(store::companionPath(target)), QStringLiteral("ok"));
}

INSTANTIATE_TEST_SUITE_P(Kills, ReplaceKillTest,
                         ::testing::Values(KillCase{1, 0}, KillCase{2, 1}, KillCase{3, 2}, KillCase{4, 3},
                                           KillCase{5, 5}, KillCase{6, 7}, KillCase{7, 11}, KillCase{8, 13}),
                         [](const auto& info) {
                             return "After" + std::to_string(info.param.copiesBeforeKill) + "Plus" +
                                    std::to_string(info.param.delayMs) + "ms";
                         });

// Files made under a lax umask are still the owner's alone: a new record
// file and its companion, and copies out with and without byte arrays.
TEST(OwnerOnlyFiles, EveryFileTheStoreMakesIsTheOwnersAlone) {
#ifdef Q_OS_UNIX
    const mode_t previous = ::umask(022);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("m.edb"));
    {
        store::RecordStore db;
        store::Table t = db.open(path, crashops::layout());
        t.appendAll(crashops::replace::before());
        t.goTo(3);
        t.modify(crashops::record(3, 99));
        t.copyOut(dir.filePath(QStringLiteral("c.edb")));
        t.copyOut(dir.filePath(QStringLiteral("d.edb")), {}, crashops::replace::textFields());
    }
    ::umask(previous);
    const QStringList names = {"m.edb", "m.edt", "c.edb", "c.edt", "d.edb"};
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList({"c.edb", "c.edt", "d.edb", "m.edb", "m.edt"}));
    for (const QString& name : names) EXPECT_EQ(modeOf(dir.filePath(name)), 0600) << name.toStdString();
#else
    GTEST_SKIP() << "needs Unix file modes";
#endif
}

}  // namespace
