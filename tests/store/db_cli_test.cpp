// dorvane-db: create, copy and check against the test server, with the
// conventions of the other tools (--help, --version, exit 2 with a message).

#include "store/record_store.h"
#include "store/tables.h"
#include "tests/support/pg_cluster.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

namespace cf = store::customer;

struct ToolRun {
    int code = -1;
    QString out;
    QString err;
};

ToolRun dorvaneDb(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(DORVANE_DB), args);
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

store::Values customer(const QString& name, const QByteArray& photo = {}) {
    store::Values v(cf::kFieldCount, QString());
    v[cf::Name - 1] = name;
    v[cf::Region - 1] = QStringLiteral("洛阳");
    v[cf::Photo - 1] = photo;
    return v;
}

// A data folder of record files: customers (one marked, one removed so keys
// have a gap), regions and an operator.
void fillFolder(const QString& dir) {
    store::RecordStore s;
    store::Table c = s.open(QDir(dir).filePath(QLatin1String(store::kCustomerFile)), store::customerLayout());
    std::vector<store::Values> many;
    for (int i = 1; i <= 1200; ++i)
        many.push_back(
            customer(QStringLiteral("客户%1").arg(i), i % 100 == 0 ? QByteArray("photo") : QByteArray()));
    c.appendAll(many);
    c.removeKey(c.keyOf(5));
    c.goTo(7);
    c.markDeleted();
    store::Table r = s.open(QDir(dir).filePath(QLatin1String(store::kRegionFile)), store::regionLayout());
    r.append({QStringLiteral("洛阳"), QStringLiteral("LY"), QStringLiteral("一级"), QString()});
    store::Table u = s.open(QDir(dir).filePath(QLatin1String(store::kUserFile)), store::userLayout());
    u.append({QStringLiteral("管理员"), QStringLiteral("hash"), true});
}

struct Snapshot {
    std::vector<store::RecordKey> keys;
    std::vector<store::Values> values;
    std::vector<bool> marks;
};

Snapshot snapshot(store::Table t) {
    Snapshot s;
    for (t.first(); !t.atEnd(); t.skip()) {
        s.keys.push_back(t.key());
        s.values.push_back(t.readAll());
        s.marks.push_back(t.isDeleted());
    }
    return s;
}

TEST(DbTool, AnswersHelpVersionAndRefusesWrongArguments) {
    const ToolRun help = dorvaneDb({QStringLiteral("--help")});
    EXPECT_EQ(help.code, 0);
    EXPECT_TRUE(help.out.contains(QStringLiteral("dorvane-db copy")));
    const ToolRun version = dorvaneDb({QStringLiteral("--version")});
    EXPECT_EQ(version.code, 0);
    EXPECT_TRUE(version.out.startsWith(QStringLiteral("dorvane-db ")));
    for (const QStringList& wrong :
         {QStringList{}, QStringList{QStringLiteral("drop")},
          QStringList{QStringLiteral("copy"), QStringLiteral("a")},
          QStringList{QStringLiteral("create"), QStringLiteral("/tmp/not-a-connection")},
          QStringList{QStringLiteral("check"), QStringLiteral("--force")}}) {
        const ToolRun r = dorvaneDb(wrong);
        EXPECT_EQ(r.code, 2) << wrong.join(' ').toStdString();
        EXPECT_TRUE(r.err.startsWith(QStringLiteral("dorvane-db: "))) << r.err.toStdString();
    }
}

TEST(DbTool, CreatesCopiesBothWaysAndChecks) {
    DORVANE_REQUIRE_PG();
    testsupport::TestDatabase db;
    const ToolRun created = dorvaneDb({QStringLiteral("create"), db.conninfo()});
    ASSERT_EQ(created.code, 0) << created.err.toStdString();
    const ToolRun again = dorvaneDb({QStringLiteral("create"), db.conninfo()});
    EXPECT_EQ(again.code, 2);
    EXPECT_TRUE(again.err.contains(QStringLiteral("already"))) << again.err.toStdString();

    QTemporaryDir from;
    fillFolder(from.path());
    const ToolRun copied = dorvaneDb({QStringLiteral("copy"), from.path(), db.conninfo()});
    ASSERT_EQ(copied.code, 0) << copied.err.toStdString();
    EXPECT_TRUE(copied.out.contains(QStringLiteral("khb.edb：1199 条记录"))) << copied.out.toStdString();

    // The database, seen as a data folder, holds the same records by the same keys.
    QTemporaryDir desk;
    QFile ini(QDir(desk.path()).filePath(QLatin1String(store::kSettingsFile)));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(QStringLiteral("[database]\nconnection=%1\n").arg(db.conninfo()).toUtf8());
    ini.close();
    store::RecordStore files, shared;
    const Snapshot original =
        snapshot(files.open(QDir(from.path()).filePath(QLatin1String(store::kCustomerFile))));
    const Snapshot inDb = snapshot(shared.open(
        QDir(desk.path()).filePath(QLatin1String(store::kCustomerFile)), store::customerLayout()));
    EXPECT_EQ(inDb.keys, original.keys);
    EXPECT_EQ(inDb.values, original.values);
    EXPECT_EQ(inDb.marks, original.marks);
    // New keys go on after the copied ones.
    store::Table t = shared.table(QDir(desk.path()).filePath(QLatin1String(store::kCustomerFile)));
    t.append(customer(QStringLiteral("新客户")));
    EXPECT_GT(t.key(), original.keys.back());

    // Into a database that holds records: refused, nothing changed.
    const ToolRun twice = dorvaneDb({QStringLiteral("copy"), from.path(), db.conninfo()});
    EXPECT_EQ(twice.code, 2);
    EXPECT_TRUE(twice.err.contains(QStringLiteral("holds records already"))) << twice.err.toStdString();
    EXPECT_EQ(dorvaneDb({QStringLiteral("check"), db.conninfo()})
                  .out.contains(QStringLiteral("khb.edb：1200 条记录")),
              true);

    // And back into an empty folder.
    QTemporaryDir back;
    const ToolRun out = dorvaneDb({QStringLiteral("copy"), db.conninfo(), back.path()});
    ASSERT_EQ(out.code, 0) << out.err.toStdString();
    store::RecordStore backStore;
    const Snapshot returned =
        snapshot(backStore.open(QDir(back.path()).filePath(QLatin1String(store::kCustomerFile))));
    ASSERT_EQ(returned.values.size(), 1200u);
    EXPECT_EQ(std::vector<store::Values>(returned.values.begin(), returned.values.end() - 1),
              original.values);
    EXPECT_EQ(std::vector<bool>(returned.marks.begin(), returned.marks.end() - 1), original.marks);
    EXPECT_EQ(backStore.open(QDir(back.path()).filePath(QLatin1String(store::kUserFile))).count(), 1);
    // A folder that holds records is refused the same way.
    EXPECT_EQ(dorvaneDb({QStringLiteral("copy"), db.conninfo(), back.path()}).code, 2);
}

// A folder whose customer file has come to the last key would leave the
// database's keys used up for every desk: the copy is refused, nothing is
// written, and the same folder with room left copies.
TEST(DbTool, CopyRefusesAFolderWhoseKeysLeaveNoRoom) {
    DORVANE_REQUIRE_PG();
    testsupport::TestDatabase db;
    ASSERT_EQ(dorvaneDb({QStringLiteral("create"), db.conninfo()}).code, 0);
    QTemporaryDir from;
    fillFolder(from.path());
    const QString customers = QDir(from.path()).filePath(QLatin1String(store::kCustomerFile));
    {
        store::RecordStore s;
        store::Table t = s.open(customers, store::customerLayout());
        ASSERT_TRUE(t.modifyKey(t.keyOf(1), customer(QStringLiteral("末号客户"))));
    }
    // Gives the first customer another key, as another program could.
    const auto setFirstKey = [](const QString& path, const char* key) {
        sqlite3* file = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &file), SQLITE_OK);
        const QByteArray sql = QByteArray("UPDATE records SET rid = ") + key + " WHERE f1 = '" +
                               QStringLiteral("末号客户").toUtf8() + "'";
        EXPECT_EQ(sqlite3_exec(file, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(file);
        EXPECT_EQ(sqlite3_changes(file), 1);
        sqlite3_close(file);
    };
    setFirstKey(customers, "9223372036854775807");
    const ToolRun refused = dorvaneDb({QStringLiteral("copy"), from.path(), db.conninfo()});
    EXPECT_EQ(refused.code, 2);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("9223372036854775807")) &&
                refused.err.contains(QLatin1String(store::kCustomerFile)))
        << refused.err.toStdString();
    EXPECT_TRUE(dorvaneDb({QStringLiteral("check"), db.conninfo()})
                    .out.contains(QStringLiteral("khb.edb：0 条记录")));

    setFirstKey(customers, "9007199254740992");
    const ToolRun copied = dorvaneDb({QStringLiteral("copy"), from.path(), db.conninfo()});
    ASSERT_EQ(copied.code, 0) << copied.err.toStdString();
    EXPECT_TRUE(dorvaneDb({QStringLiteral("check"), db.conninfo()})
                    .out.contains(QStringLiteral("khb.edb：1199 条记录")));
}

TEST(DbTool, CheckRefusesADatabaseWithoutTablesOrOfANewerProgram) {
    DORVANE_REQUIRE_PG();
    testsupport::TestDatabase db;
    ToolRun r = dorvaneDb({QStringLiteral("check"), db.conninfo()});
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("none of the program's tables"))) << r.err.toStdString();
    ASSERT_EQ(dorvaneDb({QStringLiteral("create"), db.conninfo()}).code, 0);
    r = dorvaneDb({QStringLiteral("check"), db.conninfo()});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    testsupport::runSql(db.name(),
                        QStringLiteral("UPDATE dv_database SET value = '7' WHERE key = 'schema_version'"));
    r = dorvaneDb({QStringLiteral("check"), db.conninfo()});
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("新版本的程序建立的"))) << r.err.toStdString();
    QTemporaryDir empty;
    EXPECT_EQ(dorvaneDb({QStringLiteral("copy"), empty.path(), db.conninfo()}).code, 2);
}

TEST(DbTool, RefusesAPasswordOrAnUnreadableConnectionWithoutRepeatingIt) {
    DORVANE_REQUIRE_PG();
    testsupport::TestDatabase db;
    ASSERT_EQ(dorvaneDb({QStringLiteral("create"), db.conninfo()}).code, 0);
    const QString host = testsupport::PgCluster::instance().host();
    // Each would reach the test server (which asks no password) if it were used.
    const QStringList texts = {
        db.conninfo() + QStringLiteral(" password=geheim7"),
        db.conninfo() + QStringLiteral("  password =  'geheim7' "),
        QStringLiteral("postgresql://dorvane:geheim7@/%1?host=%2").arg(db.name(), host),
        QStringLiteral("postgresql:///%1?host=%2&password=geheim7").arg(db.name(), host),
        QStringLiteral("postgresql://dorvane:geheim7@[::1/%1").arg(db.name()),
        QStringLiteral("Postgresql://dorvane:geheim7@localhost/%1").arg(db.name()),
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        for (const QStringList& args :
             {QStringList{QStringLiteral("check"), text}, QStringList{QStringLiteral("create"), text},
              QStringList{QStringLiteral("copy"), text, QDir::tempPath()}}) {
            const ToolRun r = dorvaneDb(args);
            EXPECT_EQ(r.code, 2) << args[0].toStdString() << r.out.toStdString();
            EXPECT_FALSE((r.out + r.err).contains(QStringLiteral("geheim7"))) << r.err.toStdString();
            EXPECT_TRUE(r.err.startsWith(QStringLiteral("dorvane-db: "))) << r.err.toStdString();
        }
    }
    const ToolRun told = dorvaneDb({QStringLiteral("check"), texts[0]});
    EXPECT_TRUE(told.err.contains(QStringLiteral("带着密码"))) << told.err.toStdString();
}

TEST(DbTool, CheckAndCopyRefuseATableWhoseColumnsDiffer) {
    DORVANE_REQUIRE_PG();
    testsupport::TestDatabase db;
    QTemporaryDir from;
    fillFolder(from.path());
    ASSERT_EQ(dorvaneDb({QStringLiteral("copy"), from.path(), db.conninfo()}).code, 0);
    testsupport::runSql(db.name(), QStringLiteral("ALTER TABLE khb ALTER COLUMN rid TYPE integer"));
    const ToolRun check = dorvaneDb({QStringLiteral("check"), db.conninfo()});
    EXPECT_EQ(check.code, 2);
    EXPECT_TRUE(check.err.contains(QStringLiteral("表 khb"))) << check.err.toStdString();
    EXPECT_TRUE(check.err.contains(QStringLiteral("列 rid 的类型是 integer，应是 bigint")))
        << check.err.toStdString();
    EXPECT_FALSE(check.out.contains(QStringLiteral("完好"))) << check.out.toStdString();
    // Copied back out, it would be 1,199 empty records: nothing is written.
    QTemporaryDir back;
    const ToolRun copy = dorvaneDb({QStringLiteral("copy"), db.conninfo(), back.path()});
    EXPECT_EQ(copy.code, 2);
    EXPECT_TRUE(QDir(back.path()).entryList(QDir::Files).isEmpty());
}

}  // namespace
