#include "store/database.h"

#include "store/database_connection.h"

#include <algorithm>
#include <cstring>

#include <libpq-fe.h>

namespace store::pg {

namespace {

QString messageOf(const char* text) {
    return QString::fromUtf8(text ? text : "").trimmed().replace(QLatin1Char('\n'), QLatin1Char(' '));
}

}  // namespace

// --- Results -------------------------------------------------------------------

Result::~Result() {
    if (r_) PQclear(r_);
}

Result& Result::operator=(Result&& other) noexcept {
    if (this != &other) {
        if (r_) PQclear(r_);
        r_ = other.r_;
        other.r_ = nullptr;
    }
    return *this;
}

int Result::rows() const { return r_ ? PQntuples(r_) : 0; }
int Result::columns() const { return r_ ? PQnfields(r_) : 0; }
bool Result::isNull(int row, int col) const { return PQgetisnull(r_, row, col) != 0; }

Cell Result::cell(int row, int col) const {
    Cell c;
    c.type = unsigned(PQftype(r_, col));
    c.null = isNull(row, col);
    if (!c.null) c.bytes = {PQgetvalue(r_, row, col), std::size_t(PQgetlength(r_, row, col))};
    return c;
}

long long Result::bigint(int row, int col) const { return bigintOf(cell(row, col)); }
bool Result::boolean(int row, int col) const { return booleanOf(cell(row, col)); }
QString Result::text(int row, int col) const { return textOf(cell(row, col)); }
QByteArray Result::bytes(int row, int col) const { return bytesOf(cell(row, col)); }

long long Result::affected() const {
    const char* n = r_ ? PQcmdTuples(r_) : "";
    return n && *n ? std::atoll(n) : 0;
}

// --- Connection ------------------------------------------------------------------

Connection::Connection(QString conninfo) : conninfo_(std::move(conninfo)) {
    // Nothing is sent for a text the program does not use, and no message
    // repeats it: the database is named by its label.
    checkConnectionText(conninfo_, QString());
    label_ = connectionLabel(conninfo_);
    connect();
}

Connection::~Connection() {
    if (conn_) PQfinish(conn_);
}

bool Connection::isConnected() const { return conn_ && PQstatus(conn_) == CONNECTION_OK; }

void Connection::connect() {
    lastTry_ = std::chrono::steady_clock::now();
    if (conn_) {
        PQfinish(conn_);
        conn_ = nullptr;
    }
    endTransaction();
    prepared_.clear();  // a new session knows none of them
    // Waiting long for a server that does not answer would freeze the
    // program: ten seconds unless the connection string says otherwise.
    const QByteArray info = conninfo_.toUtf8();
    const char* keys[] = {"connect_timeout", "application_name", "dbname", nullptr};
    const char* values[] = {"10", "dorvane", info.constData(), nullptr};
    conn_ = PQconnectdbParams(keys, values, 1);
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
        const QString why = conn_ ? messageOf(PQerrorMessage(conn_)) : QStringLiteral("out of memory");
        if (conn_) PQfinish(conn_);
        conn_ = nullptr;
        throw DatabaseUnreachable(QStringLiteral("%1: cannot connect: %2").arg(label_, why).toStdString());
    }
    PQsetClientEncoding(conn_, "UTF8");
    // The tables are those of the session's schema, and so are the notices:
    // another office's schema in the same database has a channel of its own.
    PGresult* schema = PQexec(conn_, "SET client_min_messages = warning; SELECT current_schema()");
    const bool named =
        PQresultStatus(schema) == PGRES_TUPLES_OK && PQntuples(schema) == 1 && !PQgetisnull(schema, 0, 0);
    channel_ = named ? channelOf(QString::fromUtf8(PQgetvalue(schema, 0, 0))) : QString();
    PQclear(schema);
    if (!named) fail(QStringLiteral("the connection has no schema to keep the tables in (search_path)"));
    const QByteArray channel = channel_.toUtf8();
    char* quoted = PQescapeIdentifier(conn_, channel.constData(), std::size_t(channel.size()));
    if (!quoted) fail(QStringLiteral("cannot listen for changes"));
    const QByteArray listenSql = QByteArray("LISTEN ") + quoted;
    PQfreemem(quoted);
    PGresult* listen = PQexec(conn_, listenSql.constData());
    const bool listening = PQresultStatus(listen) == PGRES_COMMAND_OK;
    PQclear(listen);
    if (!listening) fail(QStringLiteral("cannot listen for changes"));
    ++generation_;
}

void Connection::ensureConnected() {
    if (isConnected()) return;
    if (depth_ > 0) {
        endTransaction();
        throw DatabaseUnreachable(
            QStringLiteral("%1: the connection was lost; the change was not made").arg(label_).toStdString());
    }
    if (std::chrono::steady_clock::now() - lastTry_ < std::chrono::seconds(1))
        throw DatabaseUnreachable(
            QStringLiteral("%1: the database cannot be reached").arg(label_).toStdString());
    connect();
}

void Connection::fail(const QString& what, const char* sql) {
    QString message = QStringLiteral("%1: %2").arg(label_, what);
    if (conn_) {
        const QString why = messageOf(PQerrorMessage(conn_));
        if (!why.isEmpty()) message += QStringLiteral(": ") + why;
    }
    if (sql) message += QStringLiteral(" (in: %1)").arg(QString::fromUtf8(sql).left(120));
    throw StoreError(message.toStdString());
}

Result Connection::exec(const QString& sql, const std::vector<Param>& params) {
    ensureConnected();
    const QByteArray text = sql.toUtf8();
    std::vector<const char*> values(params.size());
    std::vector<int> lengths(params.size());
    std::vector<int> formats(params.size());
    for (std::size_t i = 0; i < params.size(); ++i) {
        values[i] = params[i].null ? nullptr : params[i].value.constData();
        lengths[i] = int(params[i].value.size());
        formats[i] = params[i].binary ? 1 : 0;
    }
    // The statements a desk runs again and again are parsed and planned once
    // per connection (the long inserts of a batch are not kept).
    constexpr qsizetype kLongestKept = 4000;
    constexpr std::size_t kMostKept = 256;
    auto kept = prepared_.find(text);
    if (kept == prepared_.end() && text.size() <= kLongestKept && prepared_.size() < kMostKept) {
        const QByteArray name = "dv_" + QByteArray::number(qulonglong(prepared_.size() + 1));
        PGresult* made = PQprepare(conn_, name.constData(), text.constData(), int(params.size()), nullptr);
        const bool ok = PQresultStatus(made) == PGRES_COMMAND_OK;
        PQclear(made);
        // One that cannot be prepared runs as it is below, and says why.
        if (ok) kept = prepared_.emplace(text, name).first;
    }
    PGresult* result = kept != prepared_.end()
                           ? PQexecPrepared(conn_, kept->second.constData(), int(params.size()),
                                            values.data(), lengths.data(), formats.data(), 1)
                           : PQexecParams(conn_, text.constData(), int(params.size()), nullptr, values.data(),
                                          lengths.data(), formats.data(), 1);
    const ExecStatusType status = PQresultStatus(result);
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return Result(result);
    const QString why = messageOf(result ? PQresultErrorMessage(result) : PQerrorMessage(conn_));
    PQclear(result);
    if (!isConnected()) {
        endTransaction();
        throw DatabaseUnreachable(QStringLiteral("%1: %2").arg(label_, why).toStdString());
    }
    throw StoreError(QStringLiteral("%1: %2").arg(label_, why).toStdString());
}

void Connection::execScript(const QString& sql) {
    ensureConnected();
    const QByteArray text = sql.toUtf8();
    PGresult* result = PQexec(conn_, text.constData());
    const ExecStatusType status = PQresultStatus(result);
    const QString why = messageOf(result ? PQresultErrorMessage(result) : PQerrorMessage(conn_));
    PQclear(result);
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return;
    if (!isConnected()) {
        endTransaction();
        throw DatabaseUnreachable(QStringLiteral("%1: %2").arg(label_, why).toStdString());
    }
    throw StoreError(QStringLiteral("%1: %2").arg(label_, why).toStdString());
}

void Connection::begin() {
    if (depth_ == 0) execScript(QStringLiteral("BEGIN"));
    ++depth_;
}

void Connection::beginSnapshot() {
    if (depth_ > 0) fail(QStringLiteral("a snapshot cannot begin inside another transaction"));
    execScript(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"));
    depth_ = 1;
}

void Connection::commit() {
    if (depth_ == 0) return;
    if (depth_ > 1) {
        --depth_;
        return;
    }
    if (!isConnected()) {
        endTransaction();
        throw DatabaseUnreachable(
            QStringLiteral("%1: the connection was lost; the change was not made").arg(label_).toStdString());
    }
    std::vector<std::function<void()>> steps = std::move(afterCommit_);
    endTransaction();
    PGresult* result = PQexec(conn_, "COMMIT");
    const bool answered = PQresultStatus(result) == PGRES_COMMAND_OK;
    // A transaction that failed on the way answers COMMIT with ROLLBACK.
    const bool committed = answered && std::strcmp(PQcmdStatus(result), "COMMIT") == 0;
    const QString why = messageOf(result ? PQresultErrorMessage(result) : PQerrorMessage(conn_));
    PQclear(result);
    if (committed) {
        for (const auto& step : steps) step();
        return;
    }
    if (answered)
        throw StoreError(QStringLiteral("%1: the transaction was rolled back; the change was not made")
                             .arg(label_)
                             .toStdString());
    if (!isConnected())
        throw CommitUnknown(
            QStringLiteral("%1: the connection was lost while the change was being committed; "
                           "whether it was made is not known (%2)")
                .arg(label_, why)
                .toStdString());
    throw StoreError(QStringLiteral("%1: %2").arg(label_, why).toStdString());
}

void Connection::rollback() noexcept {
    if (depth_ == 0) return;
    endTransaction();
    if (!isConnected()) return;
    PQclear(PQexec(conn_, "ROLLBACK"));
}

void Connection::afterCommit(std::function<void()> step) {
    if (depth_ == 0) {
        step();
        return;
    }
    afterCommit_.push_back(std::move(step));
}

void Connection::endTransaction() {
    depth_ = 0;
    afterCommit_.clear();
}

std::vector<Notice> Connection::takeNotices(const QString& table) {
    std::vector<Notice> mine;
    std::vector<Notice> others;
    for (Notice& n : queue_) (n.table == table ? mine : others).push_back(std::move(n));
    queue_ = std::move(others);
    return mine;
}

void Connection::poll() {
    if (!isConnected()) {
        if (depth_ > 0 || std::chrono::steady_clock::now() - lastTry_ < std::chrono::seconds(1)) return;
        try {
            connect();
        } catch (const StoreError&) {
            return;  // still away: tried again at the next poll
        }
        queue_.clear();  // the tables see the new generation and read again
        return;
    }
    if (!PQconsumeInput(conn_)) return;  // lost: the next poll reconnects
    const int self = PQbackendPID(conn_);
    const QByteArray channel = channel_.toUtf8();
    while (PGnotify* n = PQnotifies(conn_)) {
        // Any role may send a notice on any channel: what one says is only
        // taken as a hint, and one not of the triggers' shape not at all.
        if (n->be_pid != self && channel == n->relname)
            if (std::optional<Notice> notice = parseNotice(n->extra ? n->extra : ""))
                queue_.push_back(std::move(*notice));
        PQfreemem(n);
    }
    // A table nobody opens takes nothing: past a limit each table is only
    // told to read everything again.
    constexpr std::size_t kMaxQueued = 10000;
    if (queue_.size() > kMaxQueued) {
        std::vector<Notice> reread;
        for (const Notice& n : queue_)
            if (std::none_of(reread.begin(), reread.end(),
                             [&](const Notice& r) { return r.table == n.table; }))
                reread.push_back({n.table, true, {}});
        queue_ = std::move(reread);
    }
}

}  // namespace store::pg
