#pragma once
// What the shared database sends, read without a server: the values of a
// result row by their column's type and their bytes, and the payloads of the
// change notices. Both come from outside the program (another role may
// change a column's type or send a notice of its own), so each is checked
// for shape before it is believed: a value whose type or width is not the
// one the program made is refused, never read as 0 or as empty.

#include "store/record_store.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace store::pg {

// The type oids of the columns the program reads (PostgreSQL's pg_type).
inline constexpr unsigned kBooleanType = 16;
inline constexpr unsigned kByteaType = 17;
inline constexpr unsigned kBigintType = 20;
inline constexpr unsigned kTextType = 25;

// One value of a result row as it came, in binary form: its column's type,
// and its bytes or NULL.
struct Cell {
    unsigned type = 0;
    bool null = false;
    std::string_view bytes;
};

// Each throws StoreError when the column's type or the value's width is not
// the one asked for; a bigint and a boolean are never NULL.
long long bigintOf(const Cell& cell);
bool booleanOf(const Cell& cell);
QString textOf(const Cell& cell);      // NULL gives ""
QByteArray bytesOf(const Cell& cell);  // NULL gives an empty array

// A record's values, one cell per field of layout in order (the byte-array
// fields have no cell when withBytes is false, and are left invalid). Texts
// and dates are text columns, byte arrays bytea, logicals boolean. Throws
// StoreError for cells that do not fit the layout.
Values decodeRecord(const Layout& layout, std::span<const Cell> cells, bool withBytes);

// --- Change notices ---
// The longest payload PostgreSQL sends, and the most keys one notice names
// (a change of more rows sends "*").
inline constexpr std::size_t kNoticeBytesAtMost = 8000;
inline constexpr std::size_t kNoticeKeysAtMost = 200;

// What a notice names: a table and keys whose rows changed in some way, or
// the whole table ("*"). Only a hint: the desk reads what the table holds.
struct Notice {
    QString table;
    bool all = false;
    std::vector<long long> keys;
};

// A payload "TABLE KEY KEY ..." or "TABLE *": a table name of lower-case
// letters, digits and '_', and keys written as PostgreSQL writes a positive
// bigint, one space between parts. Anything else gives nothing.
std::optional<Notice> parseNotice(std::string_view payload);

// The channel the notices of the tables in a schema go on: "dv_changes." and
// the schema's name, or the MD5 of a name too long for a channel name (63
// bytes), so that two offices in one database, each in a schema of its own,
// hear only their own. The triggers compute it the same way
// (channelSqlOf).
QString channelOf(const QString& schema);
QString channelSqlOf(const QString& schemaExpression);

}  // namespace store::pg
