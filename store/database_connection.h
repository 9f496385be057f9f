#pragma once
// The connection text that names an office's database (the settings'
// [database] connection, or a command line's): what the program accepts, and
// how messages name the database.
//
// The text is read with libpq's own parser (PQconninfoParse), so that the
// program sees it exactly as the connection will. A password in any form
// libpq takes (password=, a URI's user:password@, ?password=, percent-encoded,
// sslpassword ...) is refused: passwords belong in ~/.pgpass or a service
// file. A text libpq cannot read is refused too, without repeating it: its
// parser's messages quote the text, password and all. Messages name the
// database by its name and host only (the label), never by the text.

#include <QString>

#include <optional>

namespace store::pg {

enum class ConnectionProblem {
    Unreadable,      // not a connection string or URI libpq reads
    Password,        // carries a password
    NestedDatabase,  // its database name is itself a connection string
};

// What is wrong with a connection text; nothing for one the program uses.
std::optional<ConnectionProblem> connectionProblem(const QString& conninfo);

// What messages call the database of an accepted text: "database NAME on
// HOST" (or "database service NAME"), from its parts that are plain names;
// "database" alone when it has none.
QString connectionLabel(const QString& conninfo);

// The refusal of a text with that problem, in the program's words for the
// operator (userText) and for logs; neither repeats any of the text. where
// says whose text it is (a settings file, a command line).
struct ConnectionRefusal {
    QString what;
    QString userText;
};
ConnectionRefusal connectionRefusal(ConnectionProblem problem, const QString& where);

// Throws DatabaseRefused (connectionRefusal) when the text is not accepted.
void checkConnectionText(const QString& conninfo, const QString& where);

// A command line's side that names a database rather than a folder: a text
// with '=' (keyword form) or "://" (a URI, in whatever letter case).
bool looksLikeConnection(const QString& side);

}  // namespace store::pg
