/*
 * Reads a connection text with libpq's own parser to decide whether the program takes it, what
 * label messages give the database, and how a refusal is worded. connectionProblem and
 * connectionLabel each parse the text afresh into an option array that Options owns and frees.
 * checkConnectionText turns the first problem found into a DatabaseRefused carrying both refusal
 * texts. looksLikeConnection does no parsing; it only looks for marks in the raw text.
 */
#include "store/database_connection.h"

#include "store/record_store.h"

#include <cstring>
#include <memory>

#include <libpq-fe.h>

namespace store::pg {

namespace {

// The deleter hands the array PQconninfoParse allocated back to libpq's own free, on every return
// path including a throw.
struct FreeOptions {
    void operator()(PQconninfoOption* o) const { PQconninfoFree(o); }
};
using Options = std::unique_ptr<PQconninfoOption, FreeOptions>;

// The text as libpq reads it; null when it cannot. Its message is dropped
// unread: it quotes the text.
Options parsed(const QString& conninfo) {
    char* error = nullptr;
    // The UTF-8 copy is a temporary that lives to the end of this full expression, which covers
    // the parse.
    Options options(PQconninfoParse(conninfo.toUtf8().constData(), &error));
    // The error text is freed whether or not parsing worked; a null result is then the only sign
    // of failure.
    if (error) PQfreemem(error);
    return options;
}

// The option array ends at an entry whose keyword is null. This gives the value of the first entry
// with that keyword, or null when it is unset. options must not be null; both callers check it
// first.
const char* valueOf(const Options& options, const char* keyword) {
    for (const PQconninfoOption* o = options.get(); o->keyword; ++o)
        if (std::strcmp(o->keyword, keyword) == 0) return o->val;
    return nullptr;
}

// A value that would be read as a connection of its own (libpq expands a
// database name of that shape).
bool isConnectionText(const char* value) {
    return std::strchr(value, '=') || std::strncmp(value, "postgresql://", 13) == 0 ||
           std::strncmp(value, "postgres://", 11) == 0;
}

// A name a message may show: letters, digits and the few marks host names,
// socket folders and database names are made of, at most 128 of them.
bool isPlainName(const QString& name) {
    // An empty name also fails, so a missing value never reaches the label.
    if (name.isEmpty() || name.size() > 128) return false;
    for (QChar c : name) {
        if (c.isLetterOrNumber()) continue;
        // Any other mark, such as a space, '@', '=' or '?', hides the whole name rather than part
        // of it.
        if (QStringLiteral("._-/,:[]").contains(c)) continue;
        return false;
    }
    return true;
}

}  // namespace

// The checks run in a fixed order: unreadable, then password, then nested database. Only the first
// problem hit is reported.
std::optional<ConnectionProblem> connectionProblem(const QString& conninfo) {
    const Options options = parsed(conninfo);
    if (!options) return ConnectionProblem::Unreadable;
    // Every keyword libpq has for a password: password, sslpassword.
    for (const PQconninfoOption* o = options.get(); o->keyword; ++o)
        if (o->val && std::strstr(o->keyword, "password")) return ConnectionProblem::Password;
    // The database name is the one value libpq would expand into a second connection, so it is the
    // only one checked for that shape.
    if (const char* db = valueOf(options, "dbname"); db && isConnectionText(db))
        return ConnectionProblem::NestedDatabase;
    return std::nullopt;
}

QString connectionLabel(const QString& conninfo) {
    const Options options = parsed(conninfo);
    QString label = QStringLiteral("database");
    if (!options) return label;
    // A value that is missing or not a plain name becomes empty and is left out, so no URI or
    // keyword text ever reaches a label.
    const auto plain = [&](const char* keyword) {
        const char* v = valueOf(options, keyword);
        const QString name = v ? QString::fromUtf8(v) : QString();
        return isPlainName(name) ? name : QString();
    };
    const QString service = plain("service");
    const QString db = plain("dbname");
    const QString host = plain("host");
    // Example: service "main", dbname "desk", host "db1" gives "database service main desk on
    // db1"; with none plain, just "database".
    if (!service.isEmpty()) label += QStringLiteral(" service %1").arg(service);
    if (!db.isEmpty()) label += QStringLiteral(" %1").arg(db);
    if (!host.isEmpty()) label += QStringLiteral(" on %1").arg(host);
    return label;
}

ConnectionRefusal connectionRefusal(ConnectionProblem problem, const QString& where) {
    // Without a place, the English text starts with the problem itself; with one, "where: " comes
    // first.
    const QString en = where.isEmpty() ? QString() : where + QStringLiteral(": ");
    const QString zh = where.isEmpty() ? QStringLiteral("数据库连接")
                                       : QStringLiteral("设置文件 %1 里的数据库连接").arg(where);
    switch (problem) {
        case ConnectionProblem::Password:
            return {en + QStringLiteral("the database connection carries a password: put it in the password "
                                        "file (~/.pgpass) or a service file instead"),
                    zh + QStringLiteral("带着密码，为了安全不使用它。\n请把密码放在 ~/.pgpass "
                                        "密码文件或服务文件里，连接里只写服务器、数据库和用户名。")};
        case ConnectionProblem::NestedDatabase:
            return {en + QStringLiteral("the database name of the connection is itself a connection string"),
                    zh + QStringLiteral("里的数据库名本身又是一个连接串，程序不使用它。\n"
                                        "连接里只写服务器、数据库和用户名。")};
        case ConnectionProblem::Unreadable:
            // Unreadable takes the closing general message, which also covers any value the switch
            // does not list.
            break;
    }
    return {en + QStringLiteral("the database connection is not a connection string or URI that can be read"),
            zh + QStringLiteral("写得不对，读不懂，程序不使用它。\n连接的写法如 "
                                "host=服务器 dbname=dorvane user=dorvane，或 postgresql://服务器/dorvane。")};
}

void checkConnectionText(const QString& conninfo, const QString& where) {
    if (const auto problem = connectionProblem(conninfo)) {
        const ConnectionRefusal r = connectionRefusal(*problem, where);
        // Both texts go into the exception: what as the message, userText for the operator.
        throw DatabaseRefused(r.what.toStdString(), r.userText);
    }
}

bool looksLikeConnection(const QString& side) {
    // Any '=' or "://" anywhere decides, so a folder path containing '=' counts as a connection.
    // "://" holds no letters, so letter case plays no part.
    return side.contains(QLatin1Char('=')) || side.contains(QLatin1String("://"));
}

}  // namespace store::pg
