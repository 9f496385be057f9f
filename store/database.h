#pragma once
// A connection to the shared PostgreSQL database that holds the tables of an
// office's desks, over libpq. Every failure is raised as a StoreError whose
// message names the database (never its password).
//
// Results come in binary form: texts as their UTF-8 bytes, byte arrays as
// they are, a boolean as one byte, a bigint as eight bytes (big-endian); each
// value is read as the type its column has (database_wire.h), and a column of
// another type is refused.
//
// The connection listens for the change notices the tables' triggers send on
// the channel of its schema (channelOf). poll() reads what has arrived
// without waiting, keeping the notices whose payload has the triggers' shape;
// a lost connection is tried again there (and before the next statement), at
// most once a second, and a new one counts up generation(), since notices may
// have been missed in between.
//
// The connection text is checked before anything is sent (database_connection.h):
// one that carries a password, or that libpq cannot read, is refused.

#include "store/database_wire.h"
#include "store/record_store.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <string_view>
#include <vector>

struct pg_conn;
struct pg_result;

namespace store {

// Raised when the connection was lost after a COMMIT was sent and before its
// answer came: the change may have been made or not. Whoever needs to know
// reconnects and looks (an import looks for its own entry in the table of
// imports).
class CommitUnknown : public DatabaseUnreachable {
public:
    using DatabaseUnreachable::DatabaseUnreachable;
};

}  // namespace store

namespace store::pg {

// One parameter of a statement: a text (UTF-8), a byte array (binary), or
// NULL.
struct Param {
    QByteArray value;
    bool binary = false;
    bool null = false;

    static Param text(const QString& t) { return {t.toUtf8(), false, false}; }
    static Param number(long long n) { return {QByteArray::number(n), false, false}; }
    static Param bytes(const QByteArray& b) { return {b.isNull() ? QByteArray("") : b, true, false}; }
    static Param boolean(bool b) { return {b ? QByteArray("t") : QByteArray("f"), false, false}; }
    static Param none() { return {{}, false, true}; }
};

class Result {
public:
    Result() = default;
    explicit Result(pg_result* r) : r_(r) {}
    ~Result();
    Result(Result&& other) noexcept : r_(other.r_) { other.r_ = nullptr; }
    Result& operator=(Result&& other) noexcept;
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;

    int rows() const;
    int columns() const;
    bool isNull(int row, int col) const;
    // A value with its column's type, as database_wire.h reads it.
    Cell cell(int row, int col) const;
    // The value of a column of that type; StoreError for a column of another
    // type or a value of another width (never 0 or "" in its place).
    long long bigint(int row, int col) const;  // a bigint column
    bool boolean(int row, int col) const;      // a boolean column
    QString text(int row, int col) const;      // a text column; NULL gives ""
    QByteArray bytes(int row, int col) const;  // a bytea column; NULL gives an empty array
    // Rows an INSERT, UPDATE or DELETE touched.
    long long affected() const;

private:
    pg_result* r_ = nullptr;
};

class Connection {
public:
    // Connects to the database at conninfo (a libpq connection string or
    // URI). Throws DatabaseRefused for a text that is not accepted (a
    // password in it, unreadable), StoreError when it cannot connect.
    explicit Connection(QString conninfo);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const QString& conninfo() const { return conninfo_; }
    // What messages call the database: its name and host, no password.
    const QString& label() const { return label_; }

    // Runs one statement (parameters $1 ...) and returns its rows.
    Result exec(const QString& sql, const std::vector<Param>& params = {});
    // Runs statements that take no parameters and return nothing of use.
    void execScript(const QString& sql);

    // Transactions nest: the outermost begin and commit count, a rollback
    // ends the whole transaction. The outermost commit throws CommitUnknown
    // when its answer is lost, StoreError when the server refused it.
    void begin();
    void commit();
    void rollback() noexcept;
    // Runs step once the open transaction is committed (at once when none is
    // open); a transaction that ends otherwise drops it. What a desk learns
    // inside a transaction (the keys of the rows it inserted) is taken in
    // this way, so that a transaction that fails leaves no trace of them.
    void afterCommit(std::function<void()> step);
    // Begins a transaction that reads one consistent snapshot of every table
    // (a backup, a copy) and writes nothing.
    void beginSnapshot();
    bool inTransaction() const { return depth_ > 0; }

    // Reads the notices that have arrived (none of this connection's own
    // changes) into the queue, trying a lost connection again first.
    void poll();
    // Takes the queued notices of one table, in the order they came.
    std::vector<Notice> takeNotices(const QString& table);
    // The channel this connection listens on (that of its schema).
    const QString& channel() const { return channel_; }
    // Counts the connections made: one more after each reconnection.
    int generation() const { return generation_; }
    bool isConnected() const;

private:
    void connect();
    // A lost connection is tried again, at most once a second; throws when
    // it stays lost.
    void ensureConnected();
    [[noreturn]] void fail(const QString& what, const char* sql = nullptr);
    // The transaction is over (committed, rolled back or lost).
    void endTransaction();

    QString conninfo_;
    QString label_;
    pg_conn* conn_ = nullptr;
    int depth_ = 0;
    int generation_ = 0;
    QString channel_;
    std::vector<std::function<void()>> afterCommit_;
    std::chrono::steady_clock::time_point lastTry_{};
    std::vector<Notice> queue_;
    std::map<QByteArray, QByteArray> prepared_;  // statement text -> its prepared name
};

}  // namespace store::pg
