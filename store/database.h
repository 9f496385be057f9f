#pragma once
// A connection to the shared PostgreSQL database that holds the tables of an
// office's desks, over libpq. Every failure is raised as a StoreError whose
// message names the database (never its password).
//
// Results come in binary form: texts as their UTF-8 bytes, byte arrays as
// they are, a boolean as one byte, a bigint as eight bytes (big-endian).
//
// The connection listens for the change notices the tables' triggers send
// (channel dv_changes). poll() reads what has arrived without waiting; a lost
// connection is tried again there (and before the next statement), at most
// once a second, and a new one counts up generation(), since notices may have
// been missed in between.

#include "store/record_store.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <map>
#include <string_view>
#include <vector>

struct pg_conn;
struct pg_result;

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
    bool isNull(int row, int col) const;
    std::string_view raw(int row, int col) const;
    long long bigint(int row, int col) const;  // a bigint column
    bool boolean(int row, int col) const;      // a boolean column
    QString text(int row, int col) const;      // NULL gives ""
    QByteArray bytes(int row, int col) const;  // NULL gives an empty array
    // Rows an INSERT, UPDATE or DELETE touched.
    long long affected() const;

private:
    pg_result* r_ = nullptr;
};

// A notice of a change: the table, and what the trigger said of it.
struct Notice {
    QString table;
    QString what;  // "a 12:0 13:0", "c 12:1", "r 12 13" or "*"
};

class Connection {
public:
    // Connects to the database at conninfo (a libpq connection string or
    // URI). Throws StoreError when it cannot.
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
    // ends the whole transaction.
    void begin();
    void commit();
    void rollback() noexcept;
    // Begins a transaction that reads one consistent snapshot of every table
    // (a backup, a copy) and writes nothing.
    void beginSnapshot();
    bool inTransaction() const { return depth_ > 0; }

    // Reads the notices that have arrived (none of this connection's own
    // changes) into the queue, trying a lost connection again first.
    void poll();
    // Takes the queued notices of one table, in the order they came.
    std::vector<Notice> takeNotices(const QString& table);
    // Counts the connections made: one more after each reconnection.
    int generation() const { return generation_; }
    bool isConnected() const;

private:
    void connect();
    // A lost connection is tried again, at most once a second; throws when
    // it stays lost.
    void ensureConnected();
    [[noreturn]] void fail(const QString& what, const char* sql = nullptr);

    QString conninfo_;
    QString label_;
    pg_conn* conn_ = nullptr;
    int depth_ = 0;
    int generation_ = 0;
    std::chrono::steady_clock::time_point lastTry_{};
    std::vector<Notice> queue_;
    std::map<QByteArray, QByteArray> prepared_;  // statement text -> its prepared name
};

}  // namespace store::pg
