// A record file is data, never code. A file with the program's id whose
// schema holds anything a record file does not (a view, an endless view, a
// trigger, a table or index of another program, a table with other columns or
// rules), in the record file or in its companion, is refused within fixed
// bounds (CPU seconds and memory of a child process) with a StoreError
// naming the file, and every file of the folder stays byte for byte as it
// was. Genuine files with every kind of lookup index open.

#include "store/record_store.h"
#include "store/tables.h"
#include "tests/store/file_checks.h"
#include "tests/support/bounded_child.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <map>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

using storetest::snapshot;

using store::RecordStore;
using store::StoreError;

// CPU seconds and memory each case's opens may take: far above what a
// refusal needs.
constexpr int kCpuSeconds = 5;
constexpr long long kMoreBytes = 1LL << 30;

// Runs SQL on a file over a plain connection, as another program would.
void runSql(const QString& path, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db) << " in " << sql;
    sqlite3_close(db);
}

// A genuine operator table (no companion) and a genuine customer table (with
// its companion), with some records.
void makeUsers(const QString& dir) {
    RecordStore db;
    store::Table t = db.open(dir + "/yhb.edb", store::userLayout());
    t.appendAll({{QStringLiteral("管理员"), QStringLiteral("$argon2id$hash1"), true},
                 {QStringLiteral("操作员"), QStringLiteral("$argon2id$hash2"), false}});
    t.goTo(2);
    t.markDeleted();
}

void makeCustomers(const QString& dir) {
    RecordStore db;
    store::Table t = db.open(dir + "/khb.edb", store::customerLayout());
    for (int i = 1; i <= 5; ++i) {
        store::Values v(store::customer::kFieldCount, QString());
        v[store::customer::Name - 1] = QStringLiteral("客户%1").arg(i);
        v[store::customer::Region - 1] = QStringLiteral("华东区");
        v[store::customer::Photo - 1] = QByteArray("photo") + QByteArray::number(i);
        t.append(v);
    }
}

struct HostileCase {
    const char* name;
    const char* file;    // "yhb.edb" or "khb.edb": the genuine file the case starts from
    const char* target;  // the file the SQL runs on
    const char* sql;
};

const HostileCase kCases[] = {
    {"View", "yhb.edb", "yhb.edb", "CREATE VIEW names AS SELECT f1 FROM records"},
    // The field list read at open becomes an endless view: reading (and
    // sorting) it never ends and fills the temporary folder.
    {"EndlessView", "yhb.edb", "yhb.edb",
     "ALTER TABLE dv_fields RENAME TO dv_fields_kept;"
     "CREATE VIEW dv_fields AS WITH RECURSIVE n(no) AS (SELECT 1 UNION ALL SELECT no + 1 FROM n) "
     "SELECT no, 'f' || no AS name, 'text' AS type FROM n"},
    {"EndlessViewUnderTheRecords", "yhb.edb", "yhb.edb",
     "ALTER TABLE records RENAME TO records_kept;"
     "CREATE VIEW records AS WITH RECURSIVE n(rid) AS (SELECT 1 UNION ALL SELECT rid + 1 FROM n) "
     "SELECT rid, 0 AS deleted, 'x' AS f1, 'y' AS f2, 1 AS f3 FROM n"},
    {"TriggerRecordingHashes", "yhb.edb", "yhb.edb",
     "CREATE TRIGGER keep AFTER UPDATE ON records BEGIN "
     "INSERT INTO dv_file VALUES('seen' || random(), new.f2); END"},
    {"TriggerRaisingTheLevel", "yhb.edb", "yhb.edb",
     "CREATE TRIGGER raise AFTER UPDATE OF f3 ON records WHEN new.f3 = 0 BEGIN "
     "UPDATE records SET f3 = 1 WHERE rid = new.rid; END"},
    {"TriggerCancellingThePurge", "yhb.edb", "yhb.edb",
     "CREATE TRIGGER keep BEFORE DELETE ON records BEGIN SELECT RAISE(IGNORE); END"},
    {"ForeignTable", "yhb.edb", "yhb.edb", "CREATE TABLE notes(text TEXT)"},
    {"ForeignIndex", "yhb.edb", "yhb.edb", "CREATE INDEX names ON records(f1)"},
    {"StatisticsTable", "yhb.edb", "yhb.edb", "CREATE INDEX dv_lookup_f1 ON records(f1); ANALYZE"},
    {"LookupIndexWithACondition", "yhb.edb", "yhb.edb",
     "CREATE INDEX dv_lookup_f1 ON records(f1) WHERE f1 <> ''"},
    {"LookupIndexOnAnExpression", "yhb.edb", "yhb.edb", "CREATE INDEX dv_lookup_f1 ON records(upper(f1))"},
    {"LookupIndexOnALogicalField", "yhb.edb", "yhb.edb", "CREATE INDEX dv_lookup_f3 ON records(f3)"},
    {"LookupIndexOfANonTextResult", "yhb.edb", "yhb.edb",
     "CREATE INDEX dv_lookup_f1_f3 ON records(f1, rid, f3)"},
    {"LookupIndexPastTheFields", "yhb.edb", "yhb.edb", "CREATE INDEX dv_lookup_f9 ON records(f1)"},
    {"RecordsWithACheck", "yhb.edb", "yhb.edb",
     "ALTER TABLE records RENAME TO old;"
     "CREATE TABLE records(rid INTEGER PRIMARY KEY, deleted INTEGER NOT NULL DEFAULT 0, f1 TEXT, f2 TEXT, "
     "f3 INTEGER CHECK (f3 = 1));"
     "INSERT INTO records SELECT rid, deleted, f1, f2, 1 FROM old; DROP TABLE old"},
    {"RecordsWithAComputedColumn", "yhb.edb", "yhb.edb",
     "ALTER TABLE records RENAME TO old;"
     "CREATE TABLE records(rid INTEGER PRIMARY KEY, deleted INTEGER NOT NULL DEFAULT 0, f1 TEXT, f2 TEXT, "
     "f3 INTEGER GENERATED ALWAYS AS (1));"
     "INSERT INTO records(rid, deleted, f1, f2) SELECT rid, deleted, f1, f2 FROM old; DROP TABLE old"},
    {"RecordsWithAnExtraColumn", "yhb.edb", "yhb.edb", "ALTER TABLE records ADD COLUMN extra TEXT"},
    {"FieldsWithATrigger", "yhb.edb", "yhb.edb",
     "CREATE TRIGGER t AFTER INSERT ON dv_fields BEGIN DELETE FROM records; END"},
    {"CompanionView", "khb.edb", "khb.edt", "CREATE VIEW photos AS SELECT f16 FROM blobs"},
    {"CompanionTrigger", "khb.edb", "khb.edt",
     "CREATE TRIGGER keep BEFORE DELETE ON blobs BEGIN SELECT RAISE(IGNORE); END"},
    {"CompanionForeignTable", "khb.edb", "khb.edt", "CREATE TABLE notes(text TEXT)"},
    {"CompanionForeignIndex", "khb.edb", "khb.edt", "CREATE INDEX sizes ON blobs(length(f16))"},
    {"CustomerFileView", "khb.edb", "khb.edb", "CREATE VIEW regions AS SELECT DISTINCT f12 FROM records"},
};

class HostileFileTest : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileFileTest, IsRefusedQuicklyAndLeftUntouched) {
    const HostileCase c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path();
    if (QByteArray(c.file) == "yhb.edb")
        makeUsers(folder);
    else
        makeCustomers(folder);
    runSql(folder + QLatin1Char('/') + QLatin1String(c.target), c.sql);
    const QString path = folder + QLatin1Char('/') + QLatin1String(c.file);
    const QString named = QLatin1String(c.target);
    const auto before = snapshot(folder);

    // A file that keeps the open busy for long fails the test rather than
    // hanging it: the opens run in a child bounded in CPU seconds and memory.
    const testsupport::BoundedRun refusal = testsupport::runBounded(
        [&] {
            RecordStore db;
            std::string messages;
            for (int attempt = 0; attempt < 2; ++attempt) {
                try {
                    if (attempt == 0)
                        db.open(path);
                    else
                        db.open(path, QByteArray(c.file) == "yhb.edb" ? store::userLayout()
                                                                      : store::customerLayout());
                    messages += "opened without error (no file named);";
                } catch (const StoreError& e) {
                    messages += std::string(e.what()) + ";";
                }
            }
            return messages;
        },
        kCpuSeconds, kMoreBytes);
    ASSERT_TRUE(refusal.finished) << c.name << ": " << refusal.why;
    const QStringList messages =
        QString::fromStdString(refusal.text).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    ASSERT_EQ(messages.size(), 2);
    for (const QString& message : messages) EXPECT_TRUE(message.contains(named)) << message.toStdString();
    EXPECT_TRUE(snapshot(folder) == before);
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileFileTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The program's own files, with every kind of lookup index a file gains, open
// and answer.
TEST(GenuineFileTest, WithEveryKindOfLookupIndexOpens) {
    QTemporaryDir dir;
    makeCustomers(dir.path());
    const QString path = dir.path() + "/khb.edb";
    {
        RecordStore db;
        store::Table t = db.open(path);
        namespace f = store::customer;
        EXPECT_EQ(t.columnWhereEqual(f::Name, f::Region, QStringLiteral("华东区"), true).size(), 5);
        EXPECT_EQ(t.columnWhereEqual(f::Name, f::Region, QStringLiteral("华东区"), false).size(), 5);
        EXPECT_EQ(t.columnWhereEqual(f::Photo, f::Region, QStringLiteral("华东区"), true).size(), 5);
        t.first();
        EXPECT_EQ(t.findEqual(f::Name, QStringLiteral("客户3")), 3);
        t.first();
        EXPECT_EQ(t.findEqual(f::ShortCode, QString(), true), 1);
    }
    RecordStore db;
    store::Table t = db.open(path);
    EXPECT_EQ(t.count(), 5);
    EXPECT_EQ(
        t.columnWhereEqual(store::customer::Name, store::customer::Region, QStringLiteral("华东区"), true),
        QStringList({"客户1", "客户2", "客户3", "客户4", "客户5"}));
}

}  // namespace
