/*
 * Reads what the database sends into program values, and refuses anything whose shape is not the
 * one the program made. decodeRecord walks the layout and takes one cell per field through the
 * typed readers (bigintOf, booleanOf, textOf, bytesOf). Each reader calls refuse on a wrong type,
 * width or NULL, so a bad cell stops the whole record. parseNotice splits a payload into a table
 * name and checked keys. channelOf and channelSqlOf build the same channel name, one in C++ and
 * one in SQL, so that the listeners and the triggers meet on it.
 */
#include "store/database_wire.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QtEndian>

#include <limits>

namespace store::pg {

namespace {

// Used only in error texts: the four types the program reads by name, and any other oid by its
// number.
QString typeName(unsigned type) {
    switch (type) {
        case kBooleanType:
            return QStringLiteral("boolean");
        case kByteaType:
            return QStringLiteral("bytea");
        case kBigintType:
            return QStringLiteral("bigint");
        case kTextType:
            return QStringLiteral("text");
    }
    return QStringLiteral("type %1").arg(type);
}

// Names the type that came, whether it was NULL or how many bytes it had, and the type wanted. It
// never returns, so callers need no value after calling it.
[[noreturn]] void refuse(const Cell& cell, unsigned wanted) {
    const QString what =
        cell.null ? QStringLiteral("NULL") : QStringLiteral("%1 bytes").arg(qulonglong(cell.bytes.size()));
    throw StoreError(QStringLiteral("the database gave a value of %1 (%2) where the program made a %3 column")
                         .arg(typeName(cell.type), what, typeName(wanted))
                         .toStdString());
}

// Only ASCII letters and digits: the notices are the triggers' own text.
bool isTableChar(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; }

// A positive bigint as PostgreSQL writes it: digits, no leading zero.
std::optional<long long> keyOf(std::string_view text) {
    // A long long has at most 19 digits, so longer text must overflow. A leading zero is refused,
    // so "0" and "007" give nothing, since keys are positive.
    if (text.empty() || text.size() > 19 || text[0] == '0') return std::nullopt;
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const int digit = c - '0';
        // The test runs before the multiply, so it can never overflow itself. With value
        // 922337203685477580, digit 7 passes and reaches the maximum, 9223372036854775807, while
        // digit 8 is refused.
        if (value > (std::numeric_limits<long long>::max() - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace

long long bigintOf(const Cell& cell) {
    // A binary bigint is exactly 8 big-endian bytes; any other width is refused rather than
    // padded.
    if (cell.type != kBigintType || cell.null || cell.bytes.size() != 8) refuse(cell, kBigintType);
    return qFromBigEndian<qint64>(cell.bytes.data());
}

bool booleanOf(const Cell& cell) {
    // A binary boolean is one byte, 0 or 1. Any other byte is refused instead of being read as
    // true.
    if (cell.type != kBooleanType || cell.null || cell.bytes.size() != 1 ||
        (cell.bytes[0] != 0 && cell.bytes[0] != 1))
        refuse(cell, kBooleanType);
    return cell.bytes[0] == 1;
}

QString textOf(const Cell& cell) {
    if (cell.type != kTextType) refuse(cell, kTextType);
    // Unlike bigint and boolean, a NULL text is accepted and reads as empty text.
    if (cell.null) return QString(QLatin1String(""));
    return QString::fromUtf8(cell.bytes.data(), qsizetype(cell.bytes.size()));
}

QByteArray bytesOf(const Cell& cell) {
    if (cell.type != kByteaType) refuse(cell, kByteaType);
    if (cell.null) return QByteArray();
    return QByteArray(cell.bytes.data(), qsizetype(cell.bytes.size()));
}

Values decodeRecord(const Layout& layout, std::span<const Cell> cells, bool withBytes) {
    Values out;
    out.reserve(layout.size());
    std::size_t next = 0;
    // Hands out the cells in order, and throws when the row has fewer cells than the layout asks
    // for.
    const auto take = [&]() -> const Cell& {
        if (next >= cells.size())
            throw StoreError(QStringLiteral("the database gave %1 values for a record of %2 fields")
                                 .arg(qulonglong(cells.size()))
                                 .arg(qulonglong(layout.size()))
                                 .toStdString());
        return cells[next++];
    };
    for (const FieldDef& f : layout) {
        switch (f.type) {
            case FieldType::Text:
                out.push_back(textOf(take()));
                break;
            case FieldType::Bytes:
                // A byte field consumes no cell when withBytes is false. A row for a layout of 5
                // fields with 1 byte field must then carry 4 cells.
                out.push_back(withBytes ? QVariant(bytesOf(take())) : QVariant());
                break;
            case FieldType::Logical:
                out.push_back(booleanOf(take()));
                break;
            case FieldType::DateTime: {
                const Cell& c = take();
                const QString text = textOf(c);
                // A date is kept as ISO text with milliseconds. NULL gives an invalid QDateTime,
                // and so does text that Qt cannot parse in that format.
                out.push_back(c.null ? QDateTime() : QDateTime::fromString(text, Qt::ISODateWithMs));
                break;
            }
        }
    }
    // Surplus cells are refused as well, so the count must match exactly.
    if (next != cells.size())
        throw StoreError(QStringLiteral("the database gave %1 values for a record of %2 fields")
                             .arg(qulonglong(cells.size()))
                             .arg(qulonglong(layout.size()))
                             .toStdString());
    return out;
}

std::optional<Notice> parseNotice(std::string_view payload) {
    if (payload.empty() || payload.size() > kNoticeBytesAtMost) return std::nullopt;
    const std::size_t space = payload.find(' ');
    // The table part must be non-empty and at most 63 bytes, which is PostgreSQL's identifier
    // length.
    if (space == std::string_view::npos || space == 0 || space > 63) return std::nullopt;
    const std::string_view table = payload.substr(0, space);
    for (char c : table)
        if (!isTableChar(c)) return std::nullopt;
    // Digits and '_' may follow, but the name must begin with a lower-case letter.
    if (table[0] < 'a' || table[0] > 'z') return std::nullopt;
    Notice notice;
    notice.table = QString::fromLatin1(table.data(), qsizetype(table.size()));
    std::string_view rest = payload.substr(space + 1);
    if (rest == "*") {
        notice.all = true;
        return notice;
    }
    while (true) {
        const std::size_t end = rest.find(' ');
        const std::optional<long long> key = keyOf(rest.substr(0, end));
        // An empty part, from a doubled or trailing space, fails keyOf. The count test comes
        // before the push, so a 201st key refuses the whole notice.
        if (!key || notice.keys.size() == kNoticeKeysAtMost) return std::nullopt;
        notice.keys.push_back(*key);
        if (end == std::string_view::npos) break;
        rest = rest.substr(end + 1);
    }
    return notice;
}

QString channelOf(const QString& schema) {
    const QByteArray name = schema.toUtf8();
    // "dv_changes." is 11 bytes, so a schema of up to 52 bytes fits the 63-byte limit. A 60-byte
    // schema becomes "dv_changes." plus 32 hex digits, 43 bytes in all.
    if (name.size() <= 52) return QStringLiteral("dv_changes.") + schema;
    return QStringLiteral("dv_changes.") +
           QString::fromLatin1(QCryptographicHash::hash(name, QCryptographicHash::Md5).toHex());
}

// octet_length matches toUtf8().size(), and md5 gives lower-case hex like toHex(), so both sides
// pick the same name. The expression is pasted in as is, twice.
QString channelSqlOf(const QString& schemaExpression) {
    return QStringLiteral(
               "(CASE WHEN octet_length(%1) <= 52 THEN 'dv_changes.' || %1 "
               "ELSE 'dv_changes.' || md5(%1) END)")
        .arg(schemaExpression);
}

}  // namespace store::pg
