// The two engines behind a table: record files, and the shared database. One
// table of cases runs on both, through the same Table calls, and must give
// the same answers. Then what only a shared database has: other desks (other
// connections) changing the same records meanwhile.

#include "platform/core/ini_file.h"
#include "store/record_store.h"
#include "store/tables.h"
#include "tests/store/desk.h"
#include "tests/support/pg_cluster.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <memory>
#include <set>

#include <gtest/gtest.h>

namespace {

using store::FieldType;
using store::KeyedWrite;
using store::RecordKey;
using store::Values;
namespace cf = store::customer;

enum class Engine { Files, Database };

using testsupport::Desk;

Values customer(const QString& name, const QString& code = QString(), const QByteArray& photo = {}) {
    return testsupport::customerNamed(name, code, photo);
}

QStringList names(const store::Table& t) { return t.readColumn(cf::Name); }

// Two persons: 李四 born on birthday, then secondName with no birthday.
store::Table twoPersons(Desk& d, const QDateTime& birthday, const QString& secondName) {
    store::Table p = d.open(store::kPersonFile);
    Values person(10, QString());
    person[0] = QStringLiteral("李四");
    person[store::person::Birthday - 1] = birthday;
    p.append(person);
    person[0] = secondName;
    person[store::person::Birthday - 1] = QDateTime();
    p.append(person);
    return p;
}

struct EngineCase {
    const char* name;
    std::function<void(Desk&)> run;
};

const EngineCase kCases[] = {
    {"ValuesOfEveryTypeReadBackAsWritten",
     [](Desk& d) {
         store::Table c = d.open(store::kCustomerFile);
         const QByteArray photo("\x89PNG\0\1\2\xff", 8);
         c.append(customer(QStringLiteral("河南洛阳工业公司"), QStringLiteral("HNLY"), photo));
         c.append(customer(QStringLiteral("=1+1 第二行\n第三行"), QString()));
         EXPECT_EQ(c.count(), 2);
         const Values first = *c.readKey(c.keyOf(1));
         EXPECT_EQ(first[cf::Name - 1].toString(), QStringLiteral("河南洛阳工业公司"));
         EXPECT_EQ(first[cf::ShortCode - 1].toString(), QStringLiteral("HNLY"));
         EXPECT_EQ(first[cf::Photo - 1].toByteArray(), photo);
         c.goTo(2);
         EXPECT_EQ(c.readText(cf::Name), QStringLiteral("=1+1 第二行\n第三行"));
         EXPECT_TRUE(c.read(cf::Photo).toByteArray().isEmpty());

         store::Table u = d.open(store::kUserFile);
         u.append({QStringLiteral("管理员"), QStringLiteral("hash"), true});
         u.append({QStringLiteral("张三"), QStringLiteral("hash2"), false});
         u.first();
         EXPECT_EQ(u.read(store::user::Advanced).toBool(), true);
         u.skip();
         EXPECT_EQ(u.read(store::user::Advanced).toBool(), false);

         const QDateTime birthday(QDate(1988, 2, 29), QTime(0, 0));
         store::Table p = twoPersons(d, birthday, QStringLiteral("王五"));
         p.first();
         EXPECT_EQ(p.read(store::person::Birthday).toDateTime(), birthday);
         p.skip();
         EXPECT_FALSE(p.read(store::person::Birthday).toDateTime().isValid());
     }},
    {"AWalkGivesEveryRecordAsItIsReadByKey",
     [](Desk& d) {
         store::Table c = d.open(store::kCustomerFile);
         // Enough records for several read-aheads; names of every length,
         // some empty, some with a photo.
         std::vector<Values> all;
         for (int i = 1; i <= 1500; ++i)
             all.push_back(customer(
                 i % 7 == 0 ? QString() : QStringLiteral("客户%1").arg(i).repeated(1 + i % 5),
                 QStringLiteral("KH%1").arg(i), i % 3 == 0 ? QByteArray(100 + i, char(i)) : QByteArray()));
         c.appendAll(all);
         c.goTo(2);
         c.markDeleted();
         c.goTo(700);
         std::vector<int> seen;
         Values firstKept;
         c.walk([&](int n, const Values& values) {
             seen.push_back(n);
             if (n == 1) firstKept = values;
             EXPECT_EQ(values, *c.readKey(c.keyOf(n))) << n;
             return true;
         });
         ASSERT_EQ(seen.size(), 1500u);
         for (int i = 0; i < 1500; ++i) ASSERT_EQ(seen[std::size_t(i)], i + 1);
         // A copy kept from the first record is not changed by the later ones.
         EXPECT_EQ(firstKept, all.front());
         EXPECT_EQ(c.position(), 700);  // the cursor did not move

         int visited = 0;
         c.walk([&](int, const Values&) { return ++visited < 3; });
         EXPECT_EQ(visited, 3);  // stops when told

         const QDateTime birthday(QDate(1988, 2, 29), QTime(0, 0));
         store::Table p = twoPersons(d, birthday, QString());
         std::vector<Values> persons;
         p.walk([&](int, const Values& values) {
             persons.push_back(values);
             return true;
         });
         ASSERT_EQ(persons.size(), 2u);
         EXPECT_EQ(persons[0][0].toString(), QStringLiteral("李四"));
         EXPECT_EQ(persons[0][store::person::Birthday - 1].toDateTime(), birthday);
         EXPECT_EQ(persons[1][0].toString(), QString());
         EXPECT_FALSE(persons[1][store::person::Birthday - 1].toDateTime().isValid());
     }},
    {"TheCursorStepsInRecordOrder",
     [](Desk& d) {
         store::Table c = d.open(store::kCustomerFile);
         EXPECT_TRUE(c.atEnd());
         c.skip(-1);
         EXPECT_TRUE(c.atEnd());  // an empty table has no last record
         for (const char* n : {"甲", "乙", "丙", "丁"}) c.append(customer(QString::fromUtf8(n)));
         EXPECT_EQ(c.position(), 4);  // an appended record becomes current
         c.first();
         EXPECT_EQ(c.readText(cf::Name), QStringLiteral("甲"));
         c.skip(2);
         EXPECT_EQ(c.readText(cf::Name), QStringLiteral("丙"));
         c.skip(5);
         EXPECT_TRUE(c.atEnd());
         EXPECT_EQ(c.readText(cf::Name), QString());
         c.skip(-1);
         EXPECT_EQ(c.position(), 4);
         c.skip(-10);
         EXPECT_EQ(c.position(), 1);
         c.goTo(9);
         EXPECT_TRUE(c.atEnd());
         EXPECT_EQ(names(c), (QStringList{"甲", "乙", "丙", "丁"}));
     }},
    {"KeysOutliveRemovalsAndPurges",
     [](Desk& d) {
         store::Table c = d.open(store::kCustomerFile);
         for (const char* n : {"a", "b", "c", "d", "e"}) c.append(customer(QString::fromUtf8(n)));
         std::vector<RecordKey> keys;
         for (int n = 1; n <= 5; ++n) keys.push_back(c.keyOf(n));
         EXPECT_EQ(std::set<RecordKey>(keys.begin(), keys.end()).size(), 5u);
         c.goTo(4);
         EXPECT_TRUE(c.removeKey(keys[1]));                     // b
         EXPECT_EQ(c.readText(cf::Name), QStringLiteral("d"));  // the cursor keeps its record
         EXPECT_FALSE(c.removeKey(keys[1]));
         EXPECT_FALSE(c.modifyKey(keys[1], customer(QStringLiteral("x"))));
         EXPECT_FALSE(c.readKey(keys[1]).has_value());
         c.goTo(1);
         c.markDeleted();
         EXPECT_TRUE(c.isDeleted());
         c.goTo(3);  // d
         c.markDeleted();
         c.goTo(3);
         c.purge();
         EXPECT_EQ(names(c), (QStringList{"c", "e"}));
         EXPECT_EQ(c.readText(cf::Name), QStringLiteral("e"));  // moved on from the purged d
         EXPECT_EQ(c.recordOf(keys[4]), 2);
         EXPECT_EQ(c.recordOf(keys[3]), 0);
         c.append(customer(QStringLiteral("f")));
         EXPECT_GT(c.keyOf(3), keys[4]);  // a key is never given again
         EXPECT_TRUE(c.modifyKey(keys[2], customer(QStringLiteral("c2"))));
         EXPECT_EQ(names(c), (QStringList{"c2", "e", "f"}));
     }},
    {"AConditionalWriteChecksAndWritesAsOne",
     [](Desk& d) {
         store::Table c = d.open(store::kCustomerFile);
         c.append(customer(QStringLiteral("甲")));
         c.append(customer(QStringLiteral("乙")));
         const RecordKey k = c.keyOf(1);
         const auto isJia = [](const Values& v) {
             return v[cf::Name - 1].toString() == QStringLiteral("甲");
         };
         Values before;
         const Values changed = customer(QStringLiteral("甲2"));
         EXPECT_EQ(c.writeKeyIf(k, isJia, &changed, &before), KeyedWrite::Done);
         EXPECT_EQ(before[cf::Name - 1].toString(), QStringLiteral("甲"));
         EXPECT_EQ(c.writeKeyIf(k, isJia, &changed), KeyedWrite::Refused);
         EXPECT_EQ(names(c), (QStringList{"甲2", "乙"}));
         EXPECT_EQ(c.writeKeyIf(k, {}, nullptr), KeyedWrite::Done);  // removed
         EXPECT_EQ(c.writeKeyIf(k, {}, &changed), KeyedWrite::Gone);
         EXPECT_EQ(names(c), (QStringList{"乙"}));
     }},
    {"LookupsByValueFromTheCursorOn",
     [](Desk& d) {
         store::Table c = d.open(store::kCustomerFile);
         const QString full = QString(QChar(0x3000));
         c.append(customer(QStringLiteral("一"), QStringLiteral("YI")));
         c.append(customer(QStringLiteral("二"), QStringLiteral(" YI") + full));
         c.append(customer(QStringLiteral("三"), QStringLiteral("SAN")));
         c.append(customer(QStringLiteral("四"), QStringLiteral("YI")));
         c.first();
         EXPECT_EQ(c.findEqual(cf::ShortCode, QStringLiteral("YI")), 1);
         c.skip();
         EXPECT_EQ(c.findEqual(cf::ShortCode, QStringLiteral("YI")), 4);
         c.goTo(2);
         EXPECT_EQ(c.findEqual(cf::ShortCode, QStringLiteral("YI"), true), 2);
         c.goTo(3);
         EXPECT_EQ(c.findEqual(cf::ShortCode, QStringLiteral("NONE")), 0);
         EXPECT_TRUE(c.atEnd());
         EXPECT_EQ(c.findEqual(cf::ShortCode, QStringLiteral("YI")), 0);  // nothing from the end on
         EXPECT_EQ(c.columnWhereEqual(cf::Name, cf::ShortCode, QStringLiteral("YI"), false),
                   (QStringList{"一", "四"}));
         EXPECT_EQ(c.columnWhereEqual(cf::Name, cf::ShortCode, QStringLiteral("YI"), true),
                   (QStringList{"一", "二", "四"}));
         EXPECT_THROW(c.findEqual(cf::Photo, QStringLiteral("x")), store::StoreError);
         c.first();
         EXPECT_TRUE(
             c.find([](const store::RecordView& r) { return r.text(cf::Name) == QStringLiteral("三"); }));
         EXPECT_EQ(c.position(), 3);
     }},
    {"ABatchIsWrittenWholeOrNotAtAll",
     [](Desk& d) {
         store::Table c = d.open(store::kCustomerFile);
         c.append(customer(QStringLiteral("旧")));
         const std::vector<Values> many(600, customer(QStringLiteral("新")));
         EXPECT_FALSE(c.applyBatch({{1, customer(QStringLiteral("改"))}}, many,
                                   [](int done, int) { return done < 500; }));
         EXPECT_EQ(names(c), (QStringList{"旧"}));
         EXPECT_TRUE(c.applyBatch({{1, customer(QStringLiteral("改"))}}, many));
         EXPECT_EQ(c.count(), 601);
         EXPECT_EQ(c.readColumn(cf::Name).first(), QStringLiteral("改"));
         EXPECT_EQ(c.position(), 601);
         EXPECT_THROW(c.applyBatch({{700, customer(QStringLiteral("x"))}}, {}), store::StoreError);
         // A walk over more records than one read holds.
         int seen = 0;
         for (c.first(); !c.atEnd(); c.skip()) seen += c.readText(cf::Name) == QStringLiteral("新");
         EXPECT_EQ(seen, 600);
         c.clear();
         EXPECT_EQ(c.count(), 0);
         EXPECT_TRUE(c.atEnd());
     }},
    {"ACopyOutIsALocalRecordFile",
     [](Desk& d) {
         store::Table c = d.open(store::kCustomerFile);
         c.append(customer(QStringLiteral("留"), QStringLiteral("L"), QByteArray("pic")));
         c.append(customer(QStringLiteral("去"), QStringLiteral("Q")));
         c.append(customer(QStringLiteral("留2"), QStringLiteral("L")));
         c.goTo(3);
         c.markDeleted();
         const QString target = d.dir_.filePath(QLatin1String(store::kQueryResultFile));
         c.copyOut(target,
                   [](const store::RecordView& r) { return r.text(cf::ShortCode) == QStringLiteral("L"); },
                   {QStringLiteral("相片"), QStringLiteral("客户名称")});
         store::RecordStore other;
         store::Table copy = other.open(target);
         ASSERT_EQ(copy.fieldCount(), 2);
         EXPECT_EQ(copy.readColumn(2), (QStringList{"留", "留2"}));
         copy.first();
         EXPECT_EQ(copy.read(1).toByteArray(), QByteArray("pic"));
         EXPECT_FALSE(copy.isDeleted());
         copy.skip();
         EXPECT_TRUE(copy.isDeleted());  // marks are copied
     }},
};

class EngineTest : public ::testing::TestWithParam<std::tuple<Engine, int>> {};

TEST_P(EngineTest, GivesTheSameAnswers) {
    const auto [engine, index] = GetParam();
    std::unique_ptr<testsupport::TestDatabase> db;
    if (engine == Engine::Database) {
        DORVANE_REQUIRE_PG();
        db = std::make_unique<testsupport::TestDatabase>();
    }
    Desk desk(db ? db->conninfo() : QString());
    SCOPED_TRACE(kCases[index].name);
    kCases[index].run(desk);
    // What was written is there for the next program that opens it.
    if (HasFailure()) return;
    store::RecordStore again;
    for (const char* file : {store::kCustomerFile, store::kUserFile, store::kPersonFile}) {
        if (!desk.store.isOpen(desk.path(file))) continue;
        store::Table before = desk.store.table(desk.path(file));
        store::Table after = again.open(desk.path(file), *store::layoutForFile(QLatin1String(file)));
        EXPECT_EQ(after.count(), before.count()) << file;
        for (int n = 1; n <= after.count(); ++n) EXPECT_EQ(after.keyOf(n), before.keyOf(n));
        EXPECT_EQ(after.readColumn(1), before.readColumn(1)) << file;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, EngineTest,
                         ::testing::Combine(::testing::Values(Engine::Files, Engine::Database),
                                            ::testing::Range(0, int(std::size(kCases)))),
                         [](const ::testing::TestParamInfo<EngineTest::ParamType>& info) {
                             return std::string(std::get<0>(info.param) == Engine::Files ? "Files_"
                                                                                         : "Database_") +
                                    kCases[std::get<1>(info.param)].name;
                         });

// --- Several desks on one database ------------------------------------------------

class SharedDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        DORVANE_REQUIRE_PG();
        db_ = std::make_unique<testsupport::TestDatabase>();
        a_ = std::make_unique<Desk>(db_->conninfo());
        b_ = std::make_unique<Desk>(db_->conninfo());
    }
    static bool waitFor(Desk& d, const std::function<bool()>& pred,
                        std::vector<store::OutsideChange>* seen = nullptr) {
        return d.waitFor(pred, seen);
    }

    std::unique_ptr<testsupport::TestDatabase> db_;
    std::unique_ptr<Desk> a_, b_;
};

TEST_F(SharedDatabaseTest, OneDesksChangesReachTheOtherAsNotices) {
    store::Table ca = a_->open(store::kCustomerFile);
    store::Table cb = b_->open(store::kCustomerFile);
    ca.append(customer(QStringLiteral("甲")));
    const RecordKey k = ca.key();
    std::vector<store::OutsideChange> seen;
    ASSERT_TRUE(waitFor(
        *b_, [&] { return cb.count() == 1; }, &seen));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].kind, store::OutsideChange::Kind::Added);
    EXPECT_EQ(seen[0].key, k);
    EXPECT_EQ(cb.readKey(k)->at(cf::Name - 1).toString(), QStringLiteral("甲"));

    seen.clear();
    ASSERT_TRUE(ca.modifyKey(k, customer(QStringLiteral("甲改"))));
    ASSERT_TRUE(waitFor(
        *b_, [&] { return !seen.empty(); }, &seen));
    EXPECT_EQ(seen[0].kind, store::OutsideChange::Kind::Changed);
    EXPECT_EQ(cb.readKey(k)->at(cf::Name - 1).toString(), QStringLiteral("甲改"));

    seen.clear();
    ASSERT_TRUE(ca.removeKey(k));
    ASSERT_TRUE(waitFor(
        *b_, [&] { return cb.count() == 0; }, &seen));
    EXPECT_EQ(seen[0].kind, store::OutsideChange::Kind::Removed);
    // A desk hears nothing of its own changes.
    EXPECT_TRUE(a_->store.takeOutsideChanges().empty());
}

TEST_F(SharedDatabaseTest, RecordNumbersHoldStillUntilChangesAreTakenIn) {
    store::Table ca = a_->open(store::kCustomerFile);
    store::Table cb = b_->open(store::kCustomerFile);
    for (const char* n : {"一", "二", "三"}) ca.append(customer(QString::fromUtf8(n)));
    ASSERT_TRUE(waitFor(*b_, [&] { return cb.count() == 3; }));
    cb.goTo(3);
    ca.removeKey(ca.keyOf(1));
    ca.append(customer(QStringLiteral("四")));
    QThread::msleep(200);
    // Not taken in yet: b's table is as it was.
    EXPECT_EQ(cb.count(), 3);
    EXPECT_EQ(cb.position(), 3);
    ASSERT_TRUE(waitFor(
        *b_, [&] { return cb.count() == 3 && cb.readColumn(cf::Name).last() == QStringLiteral("四"); }));
    EXPECT_EQ(cb.readText(cf::Name), QStringLiteral("三"));  // the cursor kept its record
    EXPECT_EQ(cb.position(), 2);
}

TEST_F(SharedDatabaseTest, ACheckedWriteLosesNothingAnotherDeskWrote) {
    store::Table ca = a_->open(store::kCustomerFile);
    store::Table cb = b_->open(store::kCustomerFile);
    ca.append(customer(QStringLiteral("原名")));
    const RecordKey k = ca.key();
    ASSERT_TRUE(waitFor(*b_, [&] { return cb.count() == 1; }));
    const Values shownOnB = *cb.readKey(k);
    ASSERT_TRUE(ca.modifyKey(k, customer(QStringLiteral("甲桌改的"))));
    const auto stillShown = [&](const Values& stored) { return stored == shownOnB; };
    const Values mine = customer(QStringLiteral("乙桌改的"));
    EXPECT_EQ(cb.writeKeyIf(k, stillShown, &mine), KeyedWrite::Refused);
    EXPECT_EQ(cb.writeKeyIf(k, stillShown, nullptr), KeyedWrite::Refused);
    EXPECT_EQ(ca.readKey(k)->at(cf::Name - 1).toString(), QStringLiteral("甲桌改的"));
    ASSERT_TRUE(ca.removeKey(k));
    // Removed on a, not yet taken in on b: b's write finds it gone.
    EXPECT_EQ(cb.writeKeyIf(k, {}, &mine), KeyedWrite::Gone);
    EXPECT_EQ(cb.count(), 0);
}

TEST_F(SharedDatabaseTest, TwoDesksAppendingAtOnceBothKeepTheirRecords) {
    store::Table ca = a_->open(store::kCustomerFile);
    store::Table cb = b_->open(store::kCustomerFile);
    for (int i = 0; i < 50; ++i) {
        ca.append(customer(QStringLiteral("a%1").arg(i)));
        cb.append(customer(QStringLiteral("b%1").arg(i)));
    }
    ASSERT_TRUE(waitFor(*a_, [&] { return ca.count() == 100; }));
    ASSERT_TRUE(waitFor(*b_, [&] { return cb.count() == 100; }));
    EXPECT_EQ(ca.readColumn(cf::Name), cb.readColumn(cf::Name));
    for (int n = 1; n <= 100; ++n) EXPECT_EQ(ca.keyOf(n), cb.keyOf(n));
}

TEST_F(SharedDatabaseTest, QueryResultsAndPrintColumnsStayOnTheDesk) {
    store::Table ca = a_->open(store::kCustomerFile);
    ca.append(customer(QStringLiteral("甲")));
    ca.copyOut(a_->path(store::kQueryResultFile));
    EXPECT_TRUE(QFileInfo::exists(a_->path(store::kQueryResultFile)));
    EXPECT_FALSE(QFileInfo::exists(a_->path(store::kCustomerFile)));
    EXPECT_FALSE(QFileInfo::exists(b_->path(store::kQueryResultFile)));
    EXPECT_THROW(ca.copyOut(a_->path(store::kRegionFile)), store::StoreError);
}

TEST_F(SharedDatabaseTest, ADatabaseOfANewerProgramIsRefusedUnwritten) {
    a_->open(store::kCustomerFile).append(customer(QStringLiteral("甲")));
    testsupport::runSql(db_->name(),
                        QStringLiteral("UPDATE dv_database SET value = '99' WHERE key = 'schema_version'"));
    try {
        b_->open(store::kCustomerFile);
        FAIL() << "a newer schema was opened";
    } catch (const store::StoreError& e) {
        EXPECT_NE(std::string(e.what()).find("newer version"), std::string::npos) << e.what();
    }
}

TEST(DatabaseSettings, APasswordInTheSettingsIsRefusedBeforeAnyConnection) {
    QTemporaryDir dir;
    platform::IniFile(dir.filePath(QLatin1String(store::kSettingsFile)))
        .write(QStringLiteral("database"), QStringLiteral("connection"),
               QStringLiteral("postgresql://dorvane:geheim@localhost/dorvane"));
    store::RecordStore s;
    try {
        s.open(dir.filePath(QLatin1String(store::kCustomerFile)), store::customerLayout());
        FAIL() << "opened";
    } catch (const store::StoreError& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("password"), std::string::npos) << what;
        EXPECT_EQ(what.find("geheim"), std::string::npos) << what;  // never repeated
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QLatin1String(store::kCustomerFile))));
}

TEST(DatabaseSettings, AnUnreachableDatabaseIsToldAndNoFileIsMade) {
    QTemporaryDir dir;
    platform::IniFile(dir.filePath(QLatin1String(store::kSettingsFile)))
        .write(QStringLiteral("database"), QStringLiteral("connection"),
               QStringLiteral("host=%1 dbname=nothing connect_timeout=2")
                   .arg(dir.filePath(QStringLiteral("nosocket"))));
    store::RecordStore s;
    EXPECT_THROW(s.open(dir.filePath(QLatin1String(store::kCustomerFile)), store::customerLayout()),
                 store::StoreError);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QLatin1String(store::kCustomerFile))));
    // The desk's own tables are still record files.
    EXPECT_NO_THROW(s.open(dir.filePath(QLatin1String(store::kQueryResultFile)), store::customerLayout()));
}

}  // namespace
