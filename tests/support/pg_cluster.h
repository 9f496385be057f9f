#pragma once
// The PostgreSQL server of the tests: a throwaway cluster on a Unix socket
// (scripts/pg-test-cluster.sh). Under ctest one cluster serves every test
// (a fixture starts it and names its folder in DORVANE_TEST_PG, or in
// DORVANE_TEST_ENGINE_PG for the tests run again on the database); a test
// program run alone starts one of its own and stops it when it ends.
// Each test works in a database of its own, made empty and dropped after.

#include <QString>

#include <memory>

namespace testsupport {

class PgCluster {
public:
    static PgCluster& instance();
    // A cluster of the caller's own (for a test that stops its server),
    // stopped and removed when it goes.
    static std::unique_ptr<PgCluster> startOwn();
    // False, with the reason, when no server could be started.
    bool available() const { return !host_.isEmpty(); }
    const QString& whyUnavailable() const { return why_; }
    // The socket folder.
    const QString& host() const { return host_; }
    QString conninfo(const QString& database) const;
    // Stops the server (its data kept) and starts it again.
    void pause();
    void resume();

    ~PgCluster();

private:
    explicit PgCluster(bool shared);
    bool ownCluster_ = false;
    QString host_;
    QString why_;
};

// A new empty database on the test server, dropped (its sessions ended)
// when this goes.
class TestDatabase {
public:
    TestDatabase();
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;
    const QString& name() const { return name_; }
    QString conninfo() const { return PgCluster::instance().conninfo(name_); }

private:
    QString name_;
};

// Runs SQL on the test server as its superuser (in the named database);
// throws std::runtime_error on failure.
void runSql(const QString& database, const QString& sql);
// The first value of the first row a query gives ("" for none).
QString querySql(const QString& database, const QString& sql);

}  // namespace testsupport

// Skips the test when the server cannot run here, saying why.
#define DORVANE_REQUIRE_PG()                                                                     \
    do {                                                                                         \
        if (!::testsupport::PgCluster::instance().available())                                   \
            GTEST_SKIP() << ::testsupport::PgCluster::instance().whyUnavailable().toStdString(); \
    } while (0)
