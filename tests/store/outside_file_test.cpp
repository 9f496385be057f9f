// Record files from outside the program (any file opened without a layout,
// and the checks of a file taken in) are read within bounds: a schema that
// would take long to read is given up within a fixed budget, and a file
// whose keys leave no room to add records is refused, each in a child
// bounded in CPU seconds and memory, the file left byte for byte as it was.
// The program's own tables open as they are, and adding to one whose keys
// are used up fails with a StoreError, writing nothing.

#include "store/record_file.h"
#include "store/record_store.h"
#include "store/tables.h"
#include "tests/store/file_checks.h"
#include "tests/support/bounded_child.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

using storetest::snapshot;

constexpr int kCpuSeconds = 5;
constexpr long long kMoreBytes = 1LL << 30;

void runSql(const QString& path, const QByteArray& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db) << " in " << sql.left(300).toStdString();
    sqlite3_close(db);
}

// A genuine operator table with two records.
QString makeUsers(const QString& dir) {
    const QString path = dir + "/yhb.edb";
    store::RecordStore db;
    store::Table t = db.open(path, store::userLayout());
    t.appendAll({{QStringLiteral("管理员"), QStringLiteral("hash1"), true},
                 {QStringLiteral("操作员"), QStringLiteral("hash2"), false}});
    return path;
}

// Entries SQLite takes long to read: tables of 2,000 columns each, put
// straight into the schema (as a crafted file would hold them).
QByteArray wideTables(int tables) {
    QByteArray columns;
    for (int c = 1; c <= 2000; ++c) columns += (c > 1 ? ", c" : "c") + QByteArray::number(c) + " TEXT";
    QByteArray sql = "PRAGMA writable_schema=ON; BEGIN;";
    for (int t = 1; t <= tables; ++t) {
        const QByteArray name = "w" + QByteArray::number(t);
        sql += "INSERT INTO sqlite_master VALUES ('table', '" + name + "', '" + name +
               "', 2, 'CREATE TABLE " + name + "(" + columns + ")');";
    }
    return sql + "COMMIT; PRAGMA writable_schema=OFF";
}

struct OutsideCase {
    const char* name;
    QByteArray (*sql)();
    const char* refusal;  // part of the message
};

const OutsideCase kCases[] = {
    {"TopKey", [] { return QByteArray("UPDATE records SET rid = 9223372036854775807 WHERE rid = 2"); },
     "9223372036854775807"},
    {"TopKeyCounter",
     [] { return QByteArray("INSERT OR REPLACE INTO dv_file VALUES ('last_rid', '9223372036854775807')"); },
     "9223372036854775807"},
    {"KeyJustPastTheBound",
     [] { return QByteArray("INSERT OR REPLACE INTO dv_file VALUES ('last_rid', '9007199254740993')"); },
     "9007199254740993"},
    {"KeyZero", [] { return QByteArray("UPDATE records SET rid = 0 WHERE rid = 1"); }, "the key 0"},
    {"NegativeKey", [] { return QByteArray("UPDATE records SET rid = -7 WHERE rid = 1"); }, "the key -7"},
    {"KeyCounterBeyondIntegers",
     [] { return QByteArray("INSERT OR REPLACE INTO dv_file VALUES ('last_rid', '99999999999999999999')"); },
     "key counter"},
    {"NegativeKeyCounter",
     [] { return QByteArray("INSERT OR REPLACE INTO dv_file VALUES ('last_rid', '-1')"); }, "key counter"},
    {"ThousandsOfWideTables", [] { return wideTables(2500); }, "more work"},
    {"MoreEntriesThanARecordFileHas",
     [] {
         QByteArray sql;
         for (int i = 1; i <= 70; ++i)
             sql += "CREATE INDEX dv_lookup_x" + QByteArray::number(i) + " ON records(f1);";
         return sql;
     },
     "74 entries"},
};

class OutsideFileTest : public ::testing::TestWithParam<OutsideCase> {};

TEST_P(OutsideFileTest, IsRefusedWithinBoundsAndLeftUntouched) {
    const OutsideCase c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = makeUsers(dir.path());
    runSql(path, c.sql());
    const auto before = snapshot(dir.path());
    const struct {
        const char* what;
        std::function<std::string()> work;
    } ways[] = {
        {"an open without a layout",
         [&] {
             store::RecordStore db;
             db.open(path);
             return std::string("opened");
         }},
        {"the check of a file taken in",
         [&] {
             store::checkOutsideRecordFile(path);
             return std::string("passed");
         }},
    };
    for (const auto& way : ways) {
        const testsupport::BoundedRun r = testsupport::runBounded(way.work, kCpuSeconds, kMoreBytes);
        EXPECT_TRUE(r.finished) << way.what << ": " << r.why;
        EXPECT_NE(r.text.find(c.refusal), std::string::npos) << way.what << ": " << r.text;
        EXPECT_NE(r.text.find(path.toStdString()), std::string::npos) << way.what << ": " << r.text;
        EXPECT_TRUE(snapshot(dir.path()) == before) << way.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, OutsideFileTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Keys up to the bound, genuine lookup indexes and a companion pass the same
// checks, in the same bounds, and open.
TEST(OutsideFileControl, KeysUpToTheBoundAndEveryLookupIndexPass) {
    QTemporaryDir dir;
    const QString users = makeUsers(dir.path());
    runSql(users, "UPDATE records SET rid = 9007199254740992 WHERE rid = 2");
    const QString customers = dir.path() + "/khb.edb";
    {
        store::RecordStore db;
        store::Table t = db.open(customers, store::customerLayout());
        store::Values v(store::customer::kFieldCount, QString());
        v[store::customer::Name - 1] = QStringLiteral("客户");
        v[store::customer::Region - 1] = QStringLiteral("华东区");
        v[store::customer::Photo - 1] = QByteArray("photo");
        t.append(v);
        namespace f = store::customer;
        EXPECT_EQ(t.columnWhereEqual(f::Name, f::Region, QStringLiteral("华东区"), true).size(), 1);
        EXPECT_EQ(t.columnWhereEqual(f::Photo, f::Region, QStringLiteral("华东区"), false).size(), 1);
        t.first();
        EXPECT_EQ(t.findEqual(f::Name, QStringLiteral("客户")), 1);
    }
    const testsupport::BoundedRun r = testsupport::runBounded(
        [&] {
            store::checkOutsideRecordFile(users);
            store::checkOutsideCompanion(store::companionPath(customers),
                                         store::checkOutsideRecordFile(customers));
            store::RecordStore db;
            return std::to_string(db.open(users).keyOf(2)) + " " + std::to_string(db.open(customers).count());
        },
        kCpuSeconds, kMoreBytes);
    EXPECT_TRUE(r.finished) << r.why;
    EXPECT_EQ(r.text, "9007199254740992 1");
}

// A file with as many lookup indexes as a record file from outside may have
// (its schema then holds the most entries allowed) passes and opens.
TEST(OutsideFileControl, AsManyLookupIndexesAsAllowedPass) {
    QTemporaryDir dir;
    const QString customers = dir.path() + "/khb.edb";
    {
        store::RecordStore db;
        store::Table t = db.open(customers, store::customerLayout());
        t.append(store::Values(store::customer::kFieldCount, QStringLiteral("值")));
        // Four entries are the tables' and the key index's; each lookup
        // below adds an index on its key with its text result.
        for (int key = 1; key <= 6; ++key)
            for (int result = 1; result <= 5; ++result)
                for (const bool trimmed : {false, true})
                    EXPECT_EQ(t.columnWhereEqual(result + 6, key, QStringLiteral("值"), trimmed).size(), 1);
    }
    const testsupport::BoundedRun r = testsupport::runBounded(
        [&] {
            store::checkOutsideRecordFile(customers);
            store::RecordStore db;
            return std::to_string(db.open(customers).count());
        },
        kCpuSeconds, kMoreBytes);
    EXPECT_TRUE(r.finished) << r.why;
    EXPECT_EQ(r.text, "1");
}

// The program's own table opens whatever its keys, and adding to it once
// they are used up fails cleanly.
TEST(OwnFileKeys, AddingOnceTheKeysAreUsedUpFailsAndWritesNothing) {
    for (const char* sql : {"UPDATE records SET rid = 9223372036854775807 WHERE rid = 2",
                            "INSERT OR REPLACE INTO dv_file VALUES ('last_rid', '9223372036854775807')",
                            "INSERT OR REPLACE INTO dv_file VALUES ('last_rid', '9223372036854775806')"}) {
        QTemporaryDir dir;
        const QString path = makeUsers(dir.path());
        runSql(path, sql);
        const auto before = snapshot(dir.path());
        store::RecordStore db;
        store::Table t = db.open(path, store::userLayout());
        EXPECT_EQ(t.count(), 2) << sql;
        const store::RecordKey last = t.keyOf(2);
        try {
            t.append({QStringLiteral("新用户"), QStringLiteral("hash3"), false});
            ADD_FAILURE() << sql << ": a record was added";
        } catch (const store::StoreError& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("used up its record keys")))
                << e.what();
        }
        EXPECT_EQ(t.count(), 2) << sql;
        EXPECT_EQ(t.keyOf(2), last) << sql;
        db.closeAll();
        EXPECT_TRUE(snapshot(dir.path()) == before) << sql;
    }
}

}  // namespace
