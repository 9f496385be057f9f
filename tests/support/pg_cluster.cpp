#include "tests/support/pg_cluster.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <stdexcept>

#include <libpq-fe.h>

#ifndef DORVANE_SOURCE_DIR
#error "DORVANE_SOURCE_DIR must name the source tree"
#endif

namespace testsupport {

namespace {

QString script() { return QStringLiteral(DORVANE_SOURCE_DIR "/scripts/pg-test-cluster.sh"); }

QString runScript(const QString& action, const QString& dir) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("bash"), {script(), action, dir});
    if (!p.waitForFinished(120000)) return QStringLiteral("pg-test-cluster.sh %1 did not finish").arg(action);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("pg-test-cluster.sh %1 failed: %2")
            .arg(action, QString::fromLocal8Bit(p.readAll()));
    return QString();
}

}  // namespace

PgCluster& PgCluster::instance() {
    static PgCluster cluster(true);
    return cluster;
}

std::unique_ptr<PgCluster> PgCluster::startOwn() { return std::unique_ptr<PgCluster>(new PgCluster(false)); }

PgCluster::PgCluster(bool shared) {
    QString given = shared ? qEnvironmentVariable("DORVANE_TEST_PG") : QString();
    if (shared && given.isEmpty()) given = qEnvironmentVariable("DORVANE_TEST_ENGINE_PG");
    if (!given.isEmpty()) {
        host_ = given;
        return;
    }
    // Short enough for a socket path, wherever the build tree is.
    const QString dir = QStringLiteral("/tmp/dorvane-pg-%1-%2")
                            .arg(QCoreApplication::applicationPid())
                            .arg(QRandomGenerator::global()->generate() % 100000);
    why_ = runScript(QStringLiteral("start"), dir);
    if (why_.isEmpty()) {
        host_ = dir;
        ownCluster_ = true;
    }
}

PgCluster::~PgCluster() {
    if (ownCluster_) runScript(QStringLiteral("stop"), host_);
}

QString PgCluster::conninfo(const QString& database) const {
    return QStringLiteral("host=%1 user=dorvane dbname=%2").arg(host_, database);
}

void PgCluster::pause() {
    const QString why = runScript(QStringLiteral("pause"), host_);
    if (!why.isEmpty()) throw std::runtime_error(why.toStdString());
}

void PgCluster::resume() {
    const QString why = runScript(QStringLiteral("resume"), host_);
    if (!why.isEmpty()) throw std::runtime_error(why.toStdString());
}

QString querySql(const QString& database, const QString& sql) {
    PGconn* c = PQconnectdb(PgCluster::instance().conninfo(database).toUtf8().constData());
    if (PQstatus(c) != CONNECTION_OK) {
        const std::string why = PQerrorMessage(c);
        PQfinish(c);
        throw std::runtime_error("test server: " + why);
    }
    PGresult* r = PQexec(c, sql.toUtf8().constData());
    const bool ok = PQresultStatus(r) == PGRES_TUPLES_OK;
    const std::string why = ok ? std::string() : PQresultErrorMessage(r);
    const QString value = ok && PQntuples(r) > 0 ? QString::fromUtf8(PQgetvalue(r, 0, 0)) : QString();
    PQclear(r);
    PQfinish(c);
    if (!ok) throw std::runtime_error("test server: " + why);
    return value;
}

void runSql(const QString& database, const QString& sql) {
    PGconn* c = PQconnectdb(PgCluster::instance().conninfo(database).toUtf8().constData());
    if (PQstatus(c) != CONNECTION_OK) {
        const std::string why = PQerrorMessage(c);
        PQfinish(c);
        throw std::runtime_error("test server: " + why);
    }
    PGresult* r = PQexec(c, sql.toUtf8().constData());
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
    const std::string why = ok ? std::string() : PQresultErrorMessage(r);
    PQclear(r);
    PQfinish(c);
    if (!ok) throw std::runtime_error("test server: " + why);
}

TestDatabase::TestDatabase()
    : name_(QStringLiteral("t%1_%2")
                .arg(QCoreApplication::applicationPid())
                .arg(QRandomGenerator::global()->generate64() % 1000000000ULL)) {
    runSql(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE %1 TEMPLATE template0").arg(name_));
}

TestDatabase::~TestDatabase() {
    try {
        runSql(QStringLiteral("postgres"),
               QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name_));
    } catch (const std::exception&) {
        // The server is gone: the cluster goes with it.
    }
}

}  // namespace testsupport
