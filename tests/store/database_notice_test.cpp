// Change notices on a shared database are hints: any role may send one, on
// any channel, so a desk reads the keys a notice names from the table before
// it changes what it shows. And two offices in one database, each in a
// schema of its own, hear only their own notices.

#include "store/record_store.h"
#include "store/tables.h"
#include "tests/store/desk.h"
#include "tests/support/pg_cluster.h"

#include <QThread>

#include <algorithm>
#include <memory>

#include <gtest/gtest.h>
#include <libpq-fe.h>

namespace {

using store::OutsideChange;
using testsupport::Desk;
namespace cf = store::customer;

// A session of its own on the test server; throws when it cannot connect.
class Session {
public:
    explicit Session(const QString& conninfo) : c_(PQconnectdb(conninfo.toUtf8().constData())) {
        if (PQstatus(c_) != CONNECTION_OK) throw std::runtime_error(PQerrorMessage(c_));
    }
    ~Session() { PQfinish(c_); }
    // Whether the statement succeeded.
    bool run(const QString& sql) {
        PGresult* r = PQexec(c_, sql.toUtf8().constData());
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
        PQclear(r);
        return ok;
    }
    void notify(const QString& channel, const QString& payload) {
        const QByteArray c = channel.toUtf8(), p = payload.toUtf8();
        const char* values[] = {c.constData(), p.constData()};
        PGresult* r = PQexecParams(c_, "SELECT pg_notify($1, $2)", 2, nullptr, values, nullptr, nullptr, 0);
        const bool ok = PQresultStatus(r) == PGRES_TUPLES_OK;
        PQclear(r);
        if (!ok) throw std::runtime_error("pg_notify failed");
    }

private:
    PGconn* c_;
};

int count(const std::vector<OutsideChange>& seen, OutsideChange::Kind kind) {
    return int(
        std::count_if(seen.begin(), seen.end(), [&](const OutsideChange& c) { return c.kind == kind; }));
}

class NoticeTest : public ::testing::Test {
protected:
    void SetUp() override {
        DORVANE_REQUIRE_PG();
        db_ = std::make_unique<testsupport::TestDatabase>();
    }
    std::unique_ptr<testsupport::TestDatabase> db_;
};

TEST_F(NoticeTest, ANoticeFromARoleThatMayNotReadTheTableChangesNothingShown) {
    Desk a(db_->conninfo()), b(db_->conninfo());
    store::Table ca = a.open(store::kCustomerFile);
    std::vector<store::Values> ten;
    for (int i = 1; i <= 10; ++i) ten.push_back(testsupport::customerNamed(QStringLiteral("客户%1").arg(i)));
    ca.appendAll(ten);
    store::Table cb = b.open(store::kCustomerFile);
    ASSERT_EQ(cb.count(), 10);
    const QStringList shown = cb.readColumn(cf::Name);
    QStringList keys;
    for (int n = 1; n <= 10; ++n) keys << QString::number(cb.keyOf(n));

    // A role of the same database that may not read the customers.
    const QString role = QStringLiteral("snoop_") + db_->name();
    testsupport::runSql(db_->name(), QStringLiteral("CREATE ROLE %1 LOGIN").arg(role));
    struct DropRole {
        QString db, role;
        ~DropRole() {
            try {
                testsupport::runSql(db, QStringLiteral("DROP OWNED BY %1").arg(role));
                testsupport::runSql(QStringLiteral("postgres"), QStringLiteral("DROP ROLE %1").arg(role));
            } catch (const std::exception&) {
            }
        }
    } dropRole{db_->name(), role};
    {
        Session snoop(db_->conninfo() + QStringLiteral(" user=") + role);
        ASSERT_FALSE(snoop.run(QStringLiteral("SELECT count(*) FROM khb")));  // no right to read
        // Every channel a desk might listen on, in this version's shape and
        // an earlier one's: the real keys as removed, and keys no customer
        // has as added.
        for (const QString& channel : {QStringLiteral("dv_changes"), QStringLiteral("dv_changes.public")}) {
            snoop.notify(channel, QStringLiteral("khb r ") + keys.join(QLatin1Char(' ')));
            snoop.notify(channel, QStringLiteral("khb a 9001:0 9002:0 9003:0"));
            snoop.notify(channel, QStringLiteral("khb ") + keys.join(QLatin1Char(' ')) +
                                      QStringLiteral(" 9001 9002 9003"));
        }
    }
    // A real change after them: once it is in, they were taken in too.
    ca.append(testsupport::customerNamed(QStringLiteral("新客户")));
    std::vector<OutsideChange> seen;
    ASSERT_TRUE(b.waitFor([&] { return cb.count() == 11; }, &seen));
    EXPECT_EQ(count(seen, OutsideChange::Kind::Removed), 0);
    EXPECT_EQ(count(seen, OutsideChange::Kind::Reloaded), 0);
    ASSERT_EQ(count(seen, OutsideChange::Kind::Added), 1);
    for (const OutsideChange& c : seen) {
        if (c.kind == OutsideChange::Kind::Added) {
            EXPECT_EQ(c.key, ca.key());
        }
    }
    EXPECT_EQ(cb.readColumn(cf::Name), shown + QStringList{QStringLiteral("新客户")});
    for (int n = 1; n <= 10; ++n) EXPECT_EQ(cb.keyOf(n), keys[n - 1].toLongLong());
}

TEST_F(NoticeTest, ARemovalIsTakenInWhenTheTableNoLongerHoldsTheKey) {
    Desk a(db_->conninfo()), b(db_->conninfo());
    store::Table ca = a.open(store::kCustomerFile);
    ca.appendAll(
        {testsupport::customerNamed(QStringLiteral("甲")), testsupport::customerNamed(QStringLiteral("乙"))});
    store::Table cb = b.open(store::kCustomerFile);
    const store::RecordKey gone = ca.keyOf(1);
    // Removed by a statement of the database's own, and marked by another.
    testsupport::runSql(db_->name(), QStringLiteral("DELETE FROM khb WHERE rid = %1").arg(gone));
    testsupport::runSql(db_->name(),
                        QStringLiteral("UPDATE khb SET deleted = true WHERE rid = %1").arg(ca.keyOf(2)));
    std::vector<OutsideChange> seen;
    ASSERT_TRUE(
        b.waitFor([&] { return cb.count() == 1 && count(seen, OutsideChange::Kind::Changed) == 1; }, &seen));
    EXPECT_EQ(cb.recordOf(gone), 0);
    cb.first();
    EXPECT_TRUE(cb.isDeleted());  // the mark as the table holds it
}

TEST_F(NoticeTest, TwoOfficesInOneDatabaseHearOnlyTheirOwn) {
    // Each office's desks name their schema in the connection; one name too
    // long to go into a channel's name as it is.
    const QString longName = QStringLiteral("office_with_a_name_longer_than_a_channel_name_can_hold_b");
    testsupport::runSql(db_->name(),
                        QStringLiteral("CREATE SCHEMA office_a; CREATE SCHEMA %1").arg(longName));
    const auto in = [&](const QString& schema) {
        return db_->conninfo() + QStringLiteral(" options='-csearch_path=%1'").arg(schema);
    };
    Desk a1(in(QStringLiteral("office_a"))), a2(in(QStringLiteral("office_a"))), b(in(longName));
    store::Table c1 = a1.open(store::kCustomerFile);
    store::Table c2 = a2.open(store::kCustomerFile);
    store::Table cb = b.open(store::kCustomerFile);
    // Each office's first customer has the same key in its own table.
    cb.append(testsupport::customerNamed(QStringLiteral("乙方客户")));
    c1.append(testsupport::customerNamed(QStringLiteral("甲方客户")));
    ASSERT_EQ(c1.key(), cb.key());
    ASSERT_TRUE(a2.waitFor([&] { return c2.count() == 1; }));
    std::vector<OutsideChange> seenA, seenB;
    ASSERT_TRUE(c1.modifyKey(c1.key(), testsupport::customerNamed(QStringLiteral("甲方客户改"))));
    ASSERT_TRUE(a2.waitFor([&] { return !seenA.empty(); }, &seenA));
    EXPECT_EQ(seenA[0].kind, OutsideChange::Kind::Changed);
    // The other office's desk heard nothing of it.
    for (int i = 0; i < 10; ++i) {
        for (auto& [path, changes] : b.store.takeOutsideChanges())
            seenB.insert(seenB.end(), changes.begin(), changes.end());
        QThread::msleep(20);
    }
    EXPECT_TRUE(seenB.empty());
    EXPECT_EQ(cb.readColumn(cf::Name), QStringList{QStringLiteral("乙方客户")});
    // And its own changes still reach its own desks.
    Desk b2(in(longName));
    store::Table cb2 = b2.open(store::kCustomerFile);
    cb.append(testsupport::customerNamed(QStringLiteral("乙方第二")));
    EXPECT_TRUE(b2.waitFor([&] { return cb2.count() == 2; }));
    EXPECT_EQ(c1.count(), 1);
}

// The notice functions of the tables' version 1: one channel for every
// schema, the keys with their kinds and marks.
const char* const kVersion1Notices = R"(
CREATE OR REPLACE FUNCTION dv_notice_added() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF (SELECT count(*) FROM new_rows) > 200 THEN
    PERFORM pg_notify('dv_changes', TG_TABLE_NAME || ' *');
  ELSE
    PERFORM pg_notify('dv_changes', TG_TABLE_NAME || ' a ' || s)
      FROM (SELECT string_agg(rid::text || ':' || deleted::int::text, ' ') AS s FROM new_rows) x
      WHERE s IS NOT NULL;
  END IF;
  RETURN NULL;
END $$;
CREATE OR REPLACE FUNCTION dv_notice_changed() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF (SELECT count(*) FROM new_rows) > 200 THEN
    PERFORM pg_notify('dv_changes', TG_TABLE_NAME || ' *');
  ELSE
    PERFORM pg_notify('dv_changes', TG_TABLE_NAME || ' c ' || s)
      FROM (SELECT string_agg(rid::text || ':' || deleted::int::text, ' ') AS s FROM new_rows) x
      WHERE s IS NOT NULL;
  END IF;
  RETURN NULL;
END $$;
CREATE OR REPLACE FUNCTION dv_notice_removed() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF (SELECT count(*) FROM old_rows) > 200 THEN
    PERFORM pg_notify('dv_changes', TG_TABLE_NAME || ' *');
  ELSE
    PERFORM pg_notify('dv_changes', TG_TABLE_NAME || ' r ' || s)
      FROM (SELECT string_agg(rid::text, ' ') AS s FROM old_rows) x
      WHERE s IS NOT NULL;
  END IF;
  RETURN NULL;
END $$;
CREATE OR REPLACE FUNCTION dv_notice_all() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  PERFORM pg_notify('dv_changes', TG_TABLE_NAME || ' *');
  RETURN NULL;
END $$;
DROP TABLE drjl;
UPDATE dv_database SET value = '1' WHERE key = 'schema_version';
)";

TEST_F(NoticeTest, TablesOfTheVersionBeforeAreBroughtUpToDate) {
    {
        Desk maker(db_->conninfo());
        maker.open(store::kCustomerFile).append(testsupport::customerNamed(QStringLiteral("甲")));
    }
    testsupport::runSql(db_->name(), QString::fromUtf8(kVersion1Notices));
    Desk a(db_->conninfo()), b(db_->conninfo());
    store::Table ca = a.open(store::kCustomerFile);
    store::Table cb = b.open(store::kCustomerFile);
    EXPECT_EQ(testsupport::querySql(
                  db_->name(), QStringLiteral("SELECT value FROM dv_database WHERE key = 'schema_version'")),
              QStringLiteral("2"));
    EXPECT_EQ(a.open(store::kImportFile).count(), 0);
    // The notices go on the schema's channel, in this version's shape.
    ca.append(testsupport::customerNamed(QStringLiteral("乙")));
    std::vector<OutsideChange> seen;
    ASSERT_TRUE(b.waitFor([&] { return cb.count() == 2; }, &seen));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].kind, OutsideChange::Kind::Added);
    EXPECT_EQ(seen[0].key, ca.key());
}

}  // namespace
