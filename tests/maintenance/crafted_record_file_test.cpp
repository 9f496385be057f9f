// Record files in a backup, or in a folder restored from, are checked for
// what their schema holds before SQLite evaluates anything in them: a file
// with a table, index, trigger or view this program does not make, or with
// one of its own whose SQL was changed, is refused at once, whatever its
// index expressions would cost; so is a file whose record keys leave no room
// to add records. Each case runs verify, a restore of the backup and a
// restore of the folder in a child bounded in CPU seconds and memory, and
// every restore leaves the data folder as it was.
#include "maintenance/restore.h"
#include "maintenance/unpack.h"
#include "tests/maintenance/data_set.h"
#include "tests/support/bounded_child.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

using testsupport::DataSet;
using testsupport::RawBackup;
using testsupport::writeAll;

// Seconds of CPU time and bytes of memory each check may take: far above
// what refusing or accepting the small data set needs.
constexpr int kCpuSeconds = 5;
constexpr long long kMoreBytes = 1LL << 30;

// An expression that takes several seconds for each row it is evaluated on,
// in a few megabytes: eight times twenty replacements over four million
// characters.
QByteArray slowExpression(const char* column) {
    QByteArray e = QByteArray("printf('%.*c', 4000000 + length(") + column + "), 'a')";
    for (int i = 0; i < 20; ++i) e = "replace(" + e + (i % 2 ? ", 'b', 'a')" : ", 'a', 'b')");
    QByteArray sum = "length(" + e + ")";
    for (int i = 1; i < 8; ++i) sum += " + length(" + e + ")";
    return sum;
}

// Runs SQL on a file over a plain connection, as another program would.
// With writable_schema on, an entry's SQL can be changed after its index was
// made cheaply: what the index would cost to evaluate is left to whoever
// checks it.
void runSql(const QString& path, const QByteArray& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db) << " in " << sql.left(300).toStdString();
    sqlite3_close(db);
}

// Makes the index cheaply on the column, then gives it the slow expression.
QByteArray slowIndex(const char* name, const char* table, const char* column) {
    return QByteArray("CREATE INDEX ") + name + " ON " + table + "(" + column +
           "); PRAGMA writable_schema=ON; UPDATE sqlite_master SET sql = 'CREATE INDEX " + name + " ON " +
           table + "(" + slowExpression(column).replace("'", "''") + ")' WHERE name = '" + name +
           "'; PRAGMA writable_schema=OFF";
}

struct Crafted {
    const char* name;
    const char* file;  // the data set's file the SQL spoils
    QByteArray (*sql)();
    const char* refusal;  // part of every refusal's message
};

const Crafted kCases[] = {
    {"SlowIndexOnAnExtraTable", "yhb.edb",
     [] {
         return "CREATE TABLE extra(x TEXT); INSERT INTO extra VALUES ('a'), ('b'), ('c'), ('d'), ('e'); " +
                slowIndex("slow", "extra", "x");
     },
     "the table \"extra\""},
    {"ExtraTable", "qyb.edb", [] { return QByteArray("CREATE TABLE notes(text TEXT)"); },
     "the table \"notes\""},
    {"SlowIndexOnTheRecords", "yhb.edb", [] { return slowIndex("names", "records", "f1"); },
     "the index \"names\""},
    {"LookupIndexWithChangedSql", "yhb.edb", [] { return slowIndex("dv_lookup_f1", "records", "f1"); },
     "the index \"dv_lookup_f1\""},
    {"IndexThatTakesAllMemory", "bcxx.edb",
     [] {
         return QByteArray(
             "CREATE INDEX big ON records(f1); PRAGMA writable_schema=ON; "
             "UPDATE sqlite_master SET sql = 'CREATE INDEX big ON records(length(printf(''%.*c'', "
             "900000000, f1)))' WHERE name = 'big'; PRAGMA writable_schema=OFF");
     },
     "the index \"big\""},
    {"SlowIndexInTheCompanion", "khb.edt", [] { return slowIndex("sizes", "blobs", "f16"); },
     "the index \"sizes\""},
    {"Trigger", "yhb.edb",
     [] {
         return QByteArray("CREATE TRIGGER keep BEFORE DELETE ON records BEGIN SELECT RAISE(IGNORE); END");
     },
     "the trigger \"keep\""},
    {"View", "khb.edb", [] { return QByteArray("CREATE VIEW regions AS SELECT DISTINCT f12 FROM records"); },
     "the view \"regions\""},
    {"RecordsWithAnExtraColumn", "qyb.edb",
     [] { return QByteArray("ALTER TABLE records ADD COLUMN extra TEXT"); }, "the table \"records\""},
    {"TopKey", "yhb.edb",
     [] { return QByteArray("UPDATE records SET rid = 9223372036854775807 WHERE rid = 1"); },
     "9223372036854775807"},
    {"TopKeyCounter", "khb.edb",
     [] { return QByteArray("INSERT OR REPLACE INTO dv_file VALUES ('last_rid', '9223372036854775807')"); },
     "9223372036854775807"},
    {"KeyPastTheBound", "qyb.edb",
     [] { return QByteArray("UPDATE records SET rid = 9007199254740993 WHERE rid = 1"); },
     "9007199254740993"},
    {"KeyBelowOne", "bcxx.edb", [] { return QByteArray("UPDATE records SET rid = -5 WHERE rid = 1"); }, "-5"},
    {"DamagedKeyCounter", "yhb.edb",
     [] { return QByteArray("INSERT OR REPLACE INTO dv_file VALUES ('last_rid', '12 or so')"); },
     "key counter"},
};

class CraftedRecordFile : public ::testing::TestWithParam<Crafted> {
protected:
    DataSet d;
};

TEST_P(CraftedRecordFile, IsRefusedWithinBoundsAndTheDataFolderStaysAsItWas) {
    const Crafted c = GetParam();
    // The data set's files, one of them spoiled, as a folder and as a backup.
    const QString folder = d.path(QStringLiteral("crafted/"));
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const QString& f : maintenance::BackupFileList())
        ASSERT_TRUE(QFile::copy(d.run.data(f), folder + f)) << f.toStdString();
    runSql(folder + QLatin1String(c.file), c.sql());
    RawBackup b;
    b.version = 2;
    b.addDataSet(folder);
    const QString backup = d.path(QStringLiteral("crafted.wbak"));
    ASSERT_TRUE(writeAll(backup, b.bytes()));
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const auto before = testsupport::folderHashes(d.run.runDir());

    const struct {
        const char* what;
        std::function<std::string()> work;
    } runs[] = {
        {"verify",
         [&] {
             const maintenance::VerifyResult v = maintenance::verifyBackup(backup, scratch.path());
             return v.ok ? std::string("verified") : v.error.toStdString();
         }},
        {"restore of the backup",
         [&] {
             const maintenance::RestoreResult r = maintenance::restoreBackup(backup, d.run.dataDir());
             return r.ok ? std::string("restored") : r.error.toStdString();
         }},
        {"restore of the folder",
         [&] {
             const maintenance::RestoreResult r = maintenance::restoreBackup(folder, d.run.dataDir());
             return r.ok ? std::string("restored") : r.error.toStdString();
         }},
    };
    for (const auto& run : runs) {
        const testsupport::BoundedRun r = testsupport::runBounded(run.work, kCpuSeconds, kMoreBytes);
        EXPECT_TRUE(r.finished) << run.what << ": " << r.why;
        EXPECT_NE(r.text.find(c.refusal), std::string::npos) << run.what << ": " << r.text;
        EXPECT_NE(r.text.find(c.file), std::string::npos) << run.what << ": " << r.text;
        EXPECT_EQ(testsupport::folderHashes(d.run.runDir()), before) << run.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CraftedRecordFile, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The same checks pass the data set as it is, with keys up to the bound, in
// the same bounds.
TEST(CraftedRecordFileControl, TheDataSetWithKeysUpToTheBoundRestores) {
    DataSet d;
    const QString folder = d.path(QStringLiteral("sound/"));
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const QString& f : maintenance::BackupFileList())
        ASSERT_TRUE(QFile::copy(d.run.data(f), folder + f));
    runSql(folder + "yhb.edb", "UPDATE records SET rid = 9007199254740992 WHERE rid = 1");
    runSql(folder + "khb.edb", "INSERT OR REPLACE INTO dv_file VALUES ('last_rid', '9007199254740992')");
    RawBackup b;
    b.version = 2;
    b.addDataSet(folder);
    const QString backup = d.path(QStringLiteral("sound.wbak"));
    ASSERT_TRUE(writeAll(backup, b.bytes()));
    const testsupport::BoundedRun r = testsupport::runBounded(
        [&] {
            const maintenance::VerifyResult v = maintenance::verifyBackup(backup);
            if (!v.ok) return v.error.toStdString();
            const maintenance::RestoreResult restored = maintenance::restoreBackup(backup, d.run.dataDir());
            return restored.ok ? std::string("restored") : restored.error.toStdString();
        },
        kCpuSeconds, kMoreBytes);
    EXPECT_TRUE(r.finished) << r.why;
    EXPECT_EQ(r.text, "restored");
    EXPECT_EQ(d.program.table(store::kUserFile).keyOf(1), 9007199254740992LL);
}

}  // namespace
