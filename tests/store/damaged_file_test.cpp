// A file under a record-file name that is not a record file, or is damaged,
// fails to open with a StoreError naming the file, and every file in the
// folder stays byte for byte as it was, modification time included.

#include "store/record_store.h"
#include "store/tables.h"
#include "tests/store/file_checks.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <filesystem>
#include <map>
#include <random>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

using storetest::snapshot;

using store::RecordStore;
using store::StoreError;

QByteArray garbage(int size, unsigned seed) {
    std::mt19937 gen(seed);
    QByteArray b(size, '\0');
    for (char& c : b) c = char(gen() & 0xff);
    return b;
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

void runSql(const QString& path, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// A genuine customer file with some photos, closed again.
void makeCustomers(const QString& path, int records) {
    RecordStore db;
    store::Table t = db.open(path, store::customerLayout());
    std::vector<store::Values> all;
    for (int i = 0; i < records; ++i) {
        store::Values v;
        for (int f = 1; f <= 15; ++f)
            v.push_back(QStringLiteral("客户资料%1-%2-填充文字填充文字").arg(i).arg(f));
        v.push_back(i % 4 == 0 ? garbage(3000, unsigned(i)) : QByteArray());
        all.push_back(v);
    }
    t.appendAll(all);
}

void truncateTo(const QString& path, double fraction) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.resize(qint64(double(f.size()) * fraction)));
}

void overwriteLastPage(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_GT(f.size(), 4096 * 4);
    ASSERT_TRUE(f.seek(f.size() - 4096));
    f.write(QByteArray(4096, '\xab'));
}

struct DamageCase {
    const char* name;
    void (*prepare)(const QString& dir);  // makes dir/khb.edb (and maybe khb.edt)
    const char* culprit;                  // the file the error message names
};

const DamageCase kCases[] = {
    {"GarbageBytes", [](const QString& d) { writeFile(d + "/khb.edb", garbage(10000, 1)); }, "khb.edb"},
    {"GarbageAfterSqliteHeader",
     [](const QString& d) {
         writeFile(d + "/khb.edb", QByteArray("SQLite format 3\0", 16) + garbage(8000, 2));
     },
     "khb.edb"},
    {"EmptyFile", [](const QString& d) { writeFile(d + "/khb.edb", QByteArray()); }, "khb.edb"},
    {"TextFile", [](const QString& d) { writeFile(d + "/khb.edb", QByteArray("客户名称,地址\n一,二\n")); },
     "khb.edb"},
    {"OtherSqliteDatabase",
     [](const QString& d) { runSql(d + "/khb.edb", "CREATE TABLE t(a, b); INSERT INTO t VALUES(1, 2);"); },
     "khb.edb"},
    {"OtherSqliteDatabaseWithLookalikeTables",
     [](const QString& d) {
         runSql(d + "/khb.edb",
                "CREATE TABLE records(rid INTEGER PRIMARY KEY, deleted, f1);"
                "CREATE TABLE dv_fields(no INTEGER PRIMARY KEY, name, type);"
                "INSERT INTO dv_fields VALUES(1, 'a', 'text');");
     },
     "khb.edb"},
    {"TruncatedRecordFile",
     [](const QString& d) {
         makeCustomers(d + "/khb.edb", 300);
         truncateTo(d + "/khb.edb", 0.5);
     },
     "khb.edb"},
    {"DamagedLastPage",
     [](const QString& d) {
         makeCustomers(d + "/khb.edb", 300);
         overwriteLastPage(d + "/khb.edb");
     },
     "khb.edb"},
    {"MissingCompanion",
     [](const QString& d) {
         makeCustomers(d + "/khb.edb", 20);
         QFile::remove(d + "/khb.edt");
     },
     "khb.edt"},
    {"GarbageCompanion",
     [](const QString& d) {
         makeCustomers(d + "/khb.edb", 20);
         writeFile(d + "/khb.edt", garbage(9000, 3));
     },
     "khb.edt"},
    {"TruncatedCompanion",
     [](const QString& d) {
         makeCustomers(d + "/khb.edb", 300);
         truncateTo(d + "/khb.edt", 0.3);
     },
     "khb.edt"},
    {"CompanionOfAnotherFile",
     [](const QString& d) {
         makeCustomers(d + "/khb.edb", 20);
         makeCustomers(d + "/other.edb", 20);
         QFile::remove(d + "/khb.edt");
         QFile::rename(d + "/other.edt", d + "/khb.edt");
     },
     "khb.edt"},
    {"RecordFileAsCompanion",
     [](const QString& d) {
         makeCustomers(d + "/khb.edb", 20);
         QFile::remove(d + "/khb.edt");
         QFile::copy(d + "/khb.edb", d + "/khb.edt");
     },
     "khb.edt"},
    // Files of this program's own making, but of another format version or
    // with a field list that does not fit their records.
    {"OtherFormatVersion",
     [](const QString& d) {
         makeCustomers(d + "/khb.edb", 20);
         runSql(d + "/khb.edb", "PRAGMA user_version=99");
     },
     "khb.edb"},
    {"FieldListOfAnotherType",
     [](const QString& d) {
         makeCustomers(d + "/khb.edb", 20);
         runSql(d + "/khb.edb", "UPDATE dv_fields SET type = 'bytes' WHERE no = 2");
     },
     "khb.edb"},
    {"FieldListWithAGap",
     [](const QString& d) {
         makeCustomers(d + "/khb.edb", 20);
         runSql(d + "/khb.edb", "UPDATE dv_fields SET no = 30 WHERE no = 15");
     },
     "khb.edb"},
    {"FieldListShorterThanTheRecords",
     [](const QString& d) {
         makeCustomers(d + "/khb.edb", 20);
         runSql(d + "/khb.edb",
                "DELETE FROM dv_fields WHERE no = 15; UPDATE dv_fields SET no = 15 WHERE no = 16");
     },
     "khb.edb"},
    {"FieldListEmpty",
     [](const QString& d) {
         makeCustomers(d + "/khb.edb", 20);
         runSql(d + "/khb.edb", "DELETE FROM dv_fields");
     },
     "khb.edb"},
    {"FieldOfAnUnknownType",
     [](const QString& d) {
         makeCustomers(d + "/khb.edb", 20);
         runSql(d + "/khb.edb", "UPDATE dv_fields SET type = 'money' WHERE no = 1");
     },
     "khb.edb"},
    {"FolderUnderTheName", [](const QString& d) { QDir(d).mkdir(QStringLiteral("khb.edb")); }, "khb.edb"},
};

class DamagedFileTest : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedFileTest, FailsWithStoreErrorAndLeavesFilesUntouched) {
    const DamageCase c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path() + QStringLiteral("/data");
    ASSERT_TRUE(QDir().mkpath(folder));
    c.prepare(folder);
    const QString path = folder + QStringLiteral("/khb.edb");

    // Another file is open before the failed opens and stays so, its
    // handle working.
    QTemporaryDir other;
    RecordStore db;
    const QString region = other.filePath(QString::fromLatin1(store::kRegionFile));
    store::Table regions = db.open(region, store::regionLayout());
    regions.append({QStringLiteral("华北")});

    const auto before = snapshot(folder);
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            if (attempt == 0)
                db.open(path);
            else
                db.open(path, store::customerLayout());
            ADD_FAILURE() << "opened without error";
        } catch (const StoreError& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QString::fromLatin1(c.culprit))) << e.what();
        }
    }
    EXPECT_THROW(db.table(path), store::StoreError);
    EXPECT_FALSE(db.isOpen(path));
    EXPECT_TRUE(db.isOpen(region));
    ASSERT_TRUE(regions.isValid());
    EXPECT_EQ(regions.count(), 1);
    EXPECT_EQ(regions.position(), 1);
    EXPECT_EQ(regions.readText(1), QStringLiteral("华北"));
    EXPECT_TRUE(snapshot(folder) == before);
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(),
              int(before.size()) + (QFileInfo(path).isDir() ? 1 : 0));
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedFileTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A file overwritten behind the store's back after it was opened: every
// call that has to reach the file fails with a StoreError and writes nothing,
// neither into the damaged file nor beside it.
struct LateDamageCase {
    const char* name;
    const char* damaged;  // the file overwritten
    void (*run)(store::Table& t, const QString& dir);
};

const LateDamageCase kLateDamage[] = {
    {"ReadRecordFile", "khb.edb",
     [](store::Table& t, const QString&) {
         t.goTo(290);
         (void)t.readAll();
     }},
    {"ReadPhoto", "khb.edt",
     [](store::Table& t, const QString&) {
         t.goTo(288);
         (void)t.read(16);
     }},
    {"Append", "khb.edb",
     [](store::Table& t, const QString&) {
         t.append({QStringLiteral("新客户"), QStringLiteral("地址")});
     }},
    {"AppendPhoto", "khb.edt",
     [](store::Table& t, const QString&) {
         store::Values v(16, QString());
         v[15] = garbage(2000, 7);
         t.append(v);
     }},
    {"Modify", "khb.edb",
     [](store::Table& t, const QString&) {
         t.goTo(150);
         t.modify({QStringLiteral("改名")});
     }},
    {"MarkDeleted", "khb.edb",
     [](store::Table& t, const QString&) {
         t.goTo(151);
         t.markDeleted();
     }},
    {"Purge", "khb.edt", [](store::Table& t, const QString&) { t.purge(); }},
    {"Clear", "khb.edb", [](store::Table& t, const QString&) { t.clear(); }},
    {"FindEqual", "khb.edb",
     [](store::Table& t, const QString&) {
         (void)t.findEqual(1, QStringLiteral("客户资料250-1-填充文字填充文字"));
     }},
    {"CopyOut", "khb.edb",
     [](store::Table& t, const QString& dir) { t.copyOut(dir + QStringLiteral("/dyk.edb")); }},
};

class LateDamageTest : public ::testing::TestWithParam<LateDamageCase> {};

TEST_P(LateDamageTest, FailsWithStoreErrorAndWritesNothing) {
    const LateDamageCase c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("khb.edb"));
    makeCustomers(path, 300);
    RecordStore db;
    store::Table t = db.open(path);
    t.goTo(4);
    t.markDeleted();  // for the purge
    t.first();
    (void)t.readAll();

    // Overwritten in place, the same size, the same file.
    const QString damaged = dir.filePath(QLatin1String(c.damaged));
    {
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.write(garbage(int(f.size()), 11)) == f.size());
    }
    const auto before = snapshot(dir.path());
    EXPECT_THROW(c.run(t, dir.path()), StoreError);
    EXPECT_TRUE(snapshot(dir.path()) == before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), int(before.size()));
}

INSTANTIATE_TEST_SUITE_P(Cases, LateDamageTest, ::testing::ValuesIn(kLateDamage),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DamagedFileTest, GenuineFileOpensAfterTheChecks) {
    // The checks above must not reject the real thing.
    QTemporaryDir dir;
    makeCustomers(dir.filePath(QStringLiteral("khb.edb")), 300);
    RecordStore db;
    store::Table t = db.open(dir.filePath(QStringLiteral("khb.edb")));
    EXPECT_EQ(t.count(), 300);
    t.goTo(297);
    EXPECT_EQ(t.readText(1), QStringLiteral("客户资料296-1-填充文字填充文字"));
    EXPECT_EQ(t.read(16).toByteArray(), garbage(3000, 296));
}

}  // namespace
