#pragma once
// A thin owner of SQLite connections and prepared statements for the record
// files. Every failure is raised as a StoreError whose message names the file.

#include "store/record_store.h"

#include <QByteArray>
#include <QString>

#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace store::sql {

class Statement {
public:
    Statement() = default;
    Statement(sqlite3_stmt* stmt, const QString* label) : stmt_(stmt), label_(label) {}
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Binding numbers start at 1, like SQLite's.
    void bindInt(int i, long long value);
    // The text goes in as UTF-8 (a lone surrogate as "?", as QString::toUtf8
    // writes it), into a buffer of the binding's own that the statement keeps
    // and reuses: binding many rows allocates nothing once the buffers have
    // grown.
    void bindText(int i, const QString& text);
    void bindBlob(int i, const QByteArray& bytes);  // a null array binds an empty blob
    void bindNull(int i);

    // True while a row is available, false when done.
    bool step();
    // Steps a statement that returns no row (or whose row is of no interest).
    void run();
    void reset();

    bool isNull(int col) const;
    long long columnInt(int col) const;
    QString columnText(int col) const;     // NULL gives ""
    QByteArray columnBlob(int col) const;  // NULL gives an empty array
    // The column's text as SQLite holds it (UTF-8), valid until the next
    // step or reset; a null view for NULL.
    std::string_view columnRaw(int col) const;

    sqlite3_stmt* handle() const { return stmt_; }

private:
    [[noreturn]] void fail(int rc) const;
    sqlite3_stmt* stmt_ = nullptr;
    const QString* label_ = nullptr;
    // The UTF-8 bound to each binding number (index 0 for number 1), read by
    // SQLite in place until the number is bound again or cleared. Sized once
    // to the statement's binding count, so that no buffer ever moves.
    std::vector<std::vector<char>> texts_;
};

class Database {
public:
    enum class Mode { ReadOnly, ReadWrite, Create };

    // label names the file in error messages. The connection treats the file
    // as data only: SQLite's defensive settings are on, the functions its
    // schema names are not trusted, and views and triggers never run.
    Database(const QString& path, Mode mode);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    void exec(const char* sql);
    Statement prepare(const QString& sql);
    // Runs a query that yields one value; NULL or no row gives defaultValue.
    long long queryInt(const QString& sql, long long defaultValue = 0);
    QString queryText(const QString& sql);
    void attach(const QString& path, const char* schema);

    // Rows changed by the last INSERT, UPDATE or DELETE that ran.
    long long changes() const;

    // Bounds for a file from outside the program, set before its schema is
    // first read: no statement longer, no expression deeper and no table or
    // index wider than these (a schema entry beyond them makes the file
    // damaged to SQLite).
    struct Limits {
        int statementBytes = 0;
        int expressionDepth = 0;
        int columns = 0;
    };
    void limit(const Limits& limits);
    // From now on a statement stops (StoreError) once SQLite's virtual
    // machine has taken this many steps in all; 0 lifts the budget.
    void limitSteps(long long steps);

    // True when the connection cannot write the schema's file (write
    // protected, or on a read-only medium).
    bool isReadOnly(const char* schema = "main") const;
    // BEGIN IMMEDIATE without waiting for another connection's lock: false
    // when the file is locked by another writer or cannot be written, with no
    // transaction begun. Throws for any other failure.
    bool tryBeginWrite();

    const QString& label() const { return label_; }
    sqlite3* handle() const { return db_; }

    // Raises a StoreError "<label>: <what>: <SQLite message>".
    [[noreturn]] void fail(int rc, const char* what) const;

private:
    static int spendSteps(void* self);
    sqlite3* db_ = nullptr;
    QString label_;
    long long stepsLeft_ = 0;
};

// Text as SQLite holds it (UTF-8) as a QString: what QString::fromUtf8 gives
// for the same bytes, sooner for the short texts of record fields. Valid
// UTF-8 is decoded here; anything else (and a byte order mark) is left to
// QString::fromUtf8, so bad bytes become what they always became.
QString textOf(std::string_view utf8);

// The same into out, in out's own memory when it has room and is not
// shared (a walk that refills one string per field allocates nothing).
void textInto(std::string_view utf8, QString& out);

// Raised when a read-only connection meets an interrupted transaction that
// must be rolled back (by a read-write connection) before the file is read.
class RecoveryNeeded : public StoreError {
public:
    using StoreError::StoreError;
};

}  // namespace store::sql
