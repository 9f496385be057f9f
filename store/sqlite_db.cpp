#include "store/sqlite_db.h"

#include <QFile>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <sqlite3.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <utility>

namespace store::sql {

namespace {

// How long a connection waits for another one's lock.
constexpr int kBusyTimeoutMs = 5000;

// Steps of the virtual machine between two looks at a step budget.
constexpr int kStepsPerLook = 64;

[[noreturn]] void raise(int rc, const QString& label, const char* what, const char* detail) {
    const QString message =
        QStringLiteral("%1: %2: %3").arg(label, QString::fromUtf8(what), QString::fromUtf8(detail));
    if (rc == SQLITE_READONLY_ROLLBACK) throw RecoveryNeeded(message.toStdString());
    throw StoreError(message.toStdString());
}

QString describe(int rc) {
    switch (rc & 0xff) {
        case SQLITE_NOTADB:
            return QStringLiteral("not a record file");
        case SQLITE_CORRUPT:
            return QStringLiteral("the file is damaged");
        case SQLITE_INTERRUPT:
            return QStringLiteral("reading it takes more work than any record file of its size needs");
        default:
            return QString();
    }
}

}  // namespace

// --- Text -------------------------------------------------------------------

QString textOf(std::string_view utf8) {
    QString out;
    textInto(utf8, out);
    return out;
}

void textInto(std::string_view utf8, QString& out) {
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* const end = p + utf8.size();
    const auto qtDecodes = [&] { out = QString::fromUtf8(utf8.data(), qsizetype(utf8.size())); };
    if (!utf8.data()) return qtDecodes();  // null, like Qt's
    // Never more UTF-16 units than bytes.
    if (out.isNull())
        out = QString(qsizetype(utf8.size()), Qt::Uninitialized);
    else
        out.resize(qsizetype(utf8.size()));
    char16_t* const first = reinterpret_cast<char16_t*>(out.data());
    char16_t* d = first;
    while (p < end) {
        const unsigned c = *p;
        if (c < 0x80) {
            // A run of ASCII, sixteen or eight bytes at a time while they
            // last. Never more units are written than bytes were read, so
            // the wide stores stay inside out.
#if defined(__SSE2__)
            while (end - p >= 16) {
                const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
                if (_mm_movemask_epi8(sixteen) != 0) break;
                const __m128i zero = _mm_setzero_si128();
                _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_unpacklo_epi8(sixteen, zero));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 8), _mm_unpackhi_epi8(sixteen, zero));
                d += 16;
                p += 16;
            }
#endif
            while (end - p >= 8) {
                std::uint64_t eight;
                std::memcpy(&eight, p, 8);
                if (eight & 0x8080808080808080ULL) break;
                for (int i = 0; i < 8; ++i) d[i] = char16_t(p[i]);
                d += 8;
                p += 8;
            }
            while (p < end && *p < 0x80) *d++ = char16_t(*p++);
        } else if (c >= 0xE1 && c <= 0xEE && c != 0xED) {
            // A run of three-byte characters whose lead rules out overlong
            // forms, surrogates and byte order marks: most of Chinese.
            unsigned lead = c;
            do {
                if (end - p < 3) return qtDecodes();
                const unsigned c1 = p[1] ^ 0x80u;
                const unsigned c2 = p[2] ^ 0x80u;
                if ((c1 | c2) > 0x3Fu) return qtDecodes();
                *d++ = char16_t((lead & 0x0Fu) << 12 | c1 << 6 | c2);
                p += 3;
                lead = p < end ? *p : 0u;
            } while (lead >= 0xE1 && lead <= 0xEE && lead != 0xED);
        } else if (c >= 0xE0 && c <= 0xEF) {
            if (end - p < 3 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80) return qtDecodes();
            const unsigned u = (c & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
            // Overlong forms, surrogates and byte order marks: Qt's rules.
            if (u < 0x800 || (u >= 0xD800 && u <= 0xDFFF) || u == 0xFEFF) return qtDecodes();
            *d++ = char16_t(u);
            p += 3;
        } else if (c >= 0xC2 && c < 0xE0) {
            if (end - p < 2 || (p[1] & 0xC0) != 0x80) return qtDecodes();
            *d++ = char16_t((c & 0x1Fu) << 6 | (p[1] & 0x3Fu));
            p += 2;
        } else if (c >= 0xF0 && c < 0xF5) {
            if (end - p < 4 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80 || (p[3] & 0xC0) != 0x80)
                return qtDecodes();
            const unsigned u =
                (c & 0x07u) << 18 | (p[1] & 0x3Fu) << 12 | (p[2] & 0x3Fu) << 6 | (p[3] & 0x3Fu);
            if (u < 0x10000 || u > 0x10FFFF) return qtDecodes();
            *d++ = char16_t(0xD800 + ((u - 0x10000) >> 10));
            *d++ = char16_t(0xDC00 + ((u - 0x10000) & 0x3FF));
            p += 4;
        } else {
            return qtDecodes();
        }
    }
    out.truncate(d - first);
}

// --- Statement --------------------------------------------------------------

Statement::~Statement() {
    if (stmt_) sqlite3_finalize(stmt_);
}

Statement::Statement(Statement&& other) noexcept
    : stmt_(std::exchange(other.stmt_, nullptr)), label_(other.label_), texts_(std::move(other.texts_)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        if (stmt_) sqlite3_finalize(stmt_);
        stmt_ = std::exchange(other.stmt_, nullptr);
        label_ = other.label_;
        texts_ = std::move(other.texts_);
    }
    return *this;
}

void Statement::fail(int rc) const {
    sqlite3* db = sqlite3_db_handle(stmt_);
    const QString text = describe(rc);
    const QByteArray detail = text.isEmpty() ? QByteArray(sqlite3_errmsg(db)) : text.toUtf8();
    // The statement is left reset so that the connection holds no read lock.
    sqlite3_reset(stmt_);
    raise(rc, label_ ? *label_ : QString(), "cannot read or write the file", detail.constData());
}

void Statement::bindInt(int i, long long value) {
    if (int rc = sqlite3_bind_int64(stmt_, i, value); rc != SQLITE_OK) fail(rc);
}

void Statement::bindText(int i, const QString& text) {
    if (texts_.empty()) texts_.resize(std::size_t(std::max(sqlite3_bind_parameter_count(stmt_), 0)));
    if (i < 1 || std::size_t(i) > texts_.size()) fail(SQLITE_RANGE);
    std::vector<char>& utf8 = texts_[std::size_t(i - 1)];
    // At most three bytes for each UTF-16 unit; the buffer only grows.
    if (const std::size_t most = std::size_t(text.size()) * 3 + 1; utf8.size() < most) utf8.resize(most);
    char* const start = utf8.data();
    char* d = start;
    const char16_t* s = reinterpret_cast<const char16_t*>(text.constData());
    const char16_t* const end = s + text.size();
    while (s < end) {
        const char32_t c = *s++;
        if (c < 0x80) {
            *d++ = char(c);
        } else if (c < 0x800) {
            *d++ = char(0xC0 | c >> 6);
            *d++ = char(0x80 | (c & 0x3F));
        } else if (c < 0xD800 || c > 0xDFFF) {
            *d++ = char(0xE0 | c >> 12);
            *d++ = char(0x80 | (c >> 6 & 0x3F));
            *d++ = char(0x80 | (c & 0x3F));
        } else if (c < 0xDC00 && s < end && *s >= 0xDC00 && *s <= 0xDFFF) {
            const char32_t u = 0x10000 + ((c - 0xD800) << 10) + (char32_t(*s++) - 0xDC00);
            *d++ = char(0xF0 | u >> 18);
            *d++ = char(0x80 | (u >> 12 & 0x3F));
            *d++ = char(0x80 | (u >> 6 & 0x3F));
            *d++ = char(0x80 | (u & 0x3F));
        } else {
            *d++ = '?';  // a lone surrogate
        }
    }
    if (int rc = sqlite3_bind_text64(stmt_, i, start, sqlite3_uint64(d - start), SQLITE_STATIC, SQLITE_UTF8);
        rc != SQLITE_OK)
        fail(rc);
}

void Statement::bindBlob(int i, const QByteArray& bytes) {
    // A zero-length blob rather than NULL, so every stored byte array is a blob.
    static const char none = 0;
    const char* data = bytes.isEmpty() ? &none : bytes.constData();
    if (int rc = sqlite3_bind_blob64(stmt_, i, data, sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
        rc != SQLITE_OK)
        fail(rc);
}

void Statement::bindNull(int i) {
    if (int rc = sqlite3_bind_null(stmt_, i); rc != SQLITE_OK) fail(rc);
}

bool Statement::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    fail(rc);
}

void Statement::run() {
    while (step()) {
    }
    reset();
}

void Statement::reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

bool Statement::isNull(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }

long long Statement::columnInt(int col) const { return sqlite3_column_int64(stmt_, col); }

QString Statement::columnText(int col) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
    if (!text) return QStringLiteral("");
    return textOf({text, std::size_t(sqlite3_column_bytes(stmt_, col))});
}

std::string_view Statement::columnRaw(int col) const {
    // One look-up of the column for both its text and its length.
    sqlite3_value* value = sqlite3_column_value(stmt_, col);
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    if (!text) return {};
    return {text, std::size_t(sqlite3_value_bytes(value))};
}

QByteArray Statement::columnBlob(int col) const {
    const void* data = sqlite3_column_blob(stmt_, col);
    const int size = sqlite3_column_bytes(stmt_, col);
    if (!data || size == 0) return QByteArray();
    return QByteArray(static_cast<const char*>(data), size);
}

// --- Database ---------------------------------------------------------------

Database::Database(const QString& path, Mode mode) : label_(path) {
    int flags = SQLITE_OPEN_NOMUTEX;
    switch (mode) {
        case Mode::ReadOnly:
            flags |= SQLITE_OPEN_READONLY;
            break;
        case Mode::ReadWrite:
            flags |= SQLITE_OPEN_READWRITE;
            break;
        case Mode::Create:
            flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
            break;
    }
    const QByteArray name = QFile::encodeName(path);
    const int rc = sqlite3_open_v2(name.constData(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QByteArray detail = db_ ? QByteArray(sqlite3_errmsg(db_)) : QByteArray("out of memory");
        sqlite3_close(db_);
        db_ = nullptr;
        raise(rc, label_, "cannot open the file", detail.constData());
    }
    sqlite3_extended_result_codes(db_, 1);
    // A record file is data, never code: no statement may change the schema
    // or the file's inner structure behind SQLite's back, functions named in
    // the schema are not trusted, and views and triggers (which no record
    // file of this program has) do not run.
    const std::pair<int, int> settings[] = {{SQLITE_DBCONFIG_DEFENSIVE, 1},
                                            {SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0},
                                            {SQLITE_DBCONFIG_ENABLE_TRIGGER, 0},
                                            {SQLITE_DBCONFIG_ENABLE_VIEW, 0}};
    for (const auto& [setting, value] : settings) {
        int now = -1;
        if (sqlite3_db_config(db_, setting, value, &now) != SQLITE_OK || now != value) {
            sqlite3_close(db_);
            db_ = nullptr;
            raise(SQLITE_ERROR, label_, "cannot open the file",
                  "the safe settings of the connection were refused");
        }
    }
    // Another connection to the same file (a second store, a checking tool)
    // may hold a lock for a moment.
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
}

Database::~Database() {
    // Statements are owned elsewhere and finalized first; close_v2 tolerates
    // stragglers by deferring the close until they are gone.
    sqlite3_close_v2(db_);
}

void Database::fail(int rc, const char* what) const {
    const QString text = describe(rc);
    const QByteArray detail = text.isEmpty() ? QByteArray(sqlite3_errmsg(db_)) : text.toUtf8();
    raise(rc, label_, what, detail.constData());
}

void Database::exec(const char* sql) {
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) fail(rc, "cannot read or write the file");
}

Statement Database::prepare(const QString& sql) {
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v3(db_, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT,
                                      &stmt, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        fail(rc, "not a usable record file");
    }
    return Statement(stmt, &label_);
}

long long Database::queryInt(const QString& sql, long long defaultValue) {
    Statement s = prepare(sql);
    long long value = defaultValue;
    if (s.step() && !s.isNull(0)) value = s.columnInt(0);
    s.reset();
    return value;
}

QString Database::queryText(const QString& sql) {
    Statement s = prepare(sql);
    QString value;
    if (s.step()) value = s.columnText(0);
    s.reset();
    return value;
}

void Database::attach(const QString& path, const char* schema) {
    Statement s = prepare(QStringLiteral("ATTACH DATABASE ?1 AS %1").arg(QLatin1String(schema)));
    s.bindText(1, path);
    s.run();
}

long long Database::changes() const { return sqlite3_changes64(db_); }

void Database::limit(const Limits& limits) {
    sqlite3_limit(db_, SQLITE_LIMIT_SQL_LENGTH, limits.statementBytes);
    sqlite3_limit(db_, SQLITE_LIMIT_EXPR_DEPTH, limits.expressionDepth);
    sqlite3_limit(db_, SQLITE_LIMIT_COLUMN, limits.columns);
}

int Database::spendSteps(void* self) {
    auto* db = static_cast<Database*>(self);
    db->stepsLeft_ -= kStepsPerLook;
    return db->stepsLeft_ < 0 ? 1 : 0;
}

void Database::limitSteps(long long steps) {
    stepsLeft_ = steps;
    if (steps > 0)
        sqlite3_progress_handler(db_, kStepsPerLook, &Database::spendSteps, this);
    else
        sqlite3_progress_handler(db_, 0, nullptr, nullptr);
}

bool Database::isReadOnly(const char* schema) const { return sqlite3_db_readonly(db_, schema) == 1; }

bool Database::tryBeginWrite() {
    sqlite3_busy_timeout(db_, 0);
    const int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    if (rc == SQLITE_OK) return true;
    if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED || (rc & 0xff) == SQLITE_READONLY)
        return false;
    fail(rc, "cannot read or write the file");
}

}  // namespace store::sql
