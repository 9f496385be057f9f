#include "store/record_file.h"

#include "platform/core/durable_file.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <system_error>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace store {

namespace {

// Format markers: the application id of a record file and of its companion,
// and the format version (kept in user_version).
constexpr long long kRecordFileId = 0x44765246;     // "DvRF"
constexpr long long kCompanionFileId = 0x44764246;  // "DvBF"
constexpr long long kFormatVersion = 1;

// Records read in one query during a walk in record order: the first read
// ahead, and the most it grows to while the walk goes on; and how many bytes
// of byte arrays are read ahead at most.
constexpr int kFirstWalkBatch = 128;
constexpr int kBatchSize = 1024;
constexpr qsizetype kBytesBudget = 16 * 1024 * 1024;

[[noreturn]] void fail(const QString& path, const QString& what) {
    throw StoreError(QStringLiteral("%1: %2").arg(path, what).toStdString());
}

QString typeName(FieldType type) {
    switch (type) {
        case FieldType::Text:
            return QStringLiteral("text");
        case FieldType::Bytes:
            return QStringLiteral("bytes");
        case FieldType::Logical:
            return QStringLiteral("logical");
        case FieldType::DateTime:
            return QStringLiteral("datetime");
    }
    return QString();
}

std::optional<FieldType> typeFromName(const QString& name) {
    for (FieldType t : {FieldType::Text, FieldType::Bytes, FieldType::Logical, FieldType::DateTime})
        if (typeName(t) == name) return t;
    return std::nullopt;
}

// A text decoded straight into a value's own string: in the string v holds
// already when it holds one (a walk refills its values), else a new one.
void decodeInto(QVariant& v, std::string_view utf8) {
    if (v.metaType() != QMetaType::fromType<QString>()) v = QVariant(QMetaType::fromType<QString>());
    sql::textInto(utf8, *static_cast<QString*>(v.data()));
}

QVariant textValue(std::string_view utf8) {
    QVariant v;
    decodeInto(v, utf8);
    return v;
}

QVariant emptyValue(FieldType type) {
    switch (type) {
        case FieldType::Text:
            return QString(QLatin1String(""));
        case FieldType::Bytes:
            return QByteArray();
        case FieldType::Logical:
            return false;
        case FieldType::DateTime:
            return QDateTime();
    }
    return QVariant();
}

QString column(int fieldIndex) { return QStringLiteral("f%1").arg(fieldIndex + 1); }

QString columnList(const std::vector<int>& fields) {
    QStringList names;
    for (int f : fields) names << column(f);
    return names.join(QLatin1String(", "));
}

// Parameters ?first, ?first+1 ... one per field.
QString parameterList(int first, std::size_t n) {
    QStringList params;
    for (std::size_t i = 0; i < n; ++i) params << QStringLiteral("?%1").arg(first + int(i));
    return params.join(QLatin1String(", "));
}

// Which fields of a layout live in the record file and which in the companion.
struct Columns {
    std::vector<int> main;
    std::vector<int> bytes;
    explicit Columns(const Layout& layout) {
        for (int i = 0; i < int(layout.size()); ++i)
            (layout[std::size_t(i)].type == FieldType::Bytes ? bytes : main).push_back(i);
    }
};

QString insertRowSql(const Columns& c) {
    QString sql = QStringLiteral("INSERT INTO main.records(rid, deleted");
    for (int f : c.main) sql += QLatin1String(", ") + column(f);
    return sql + QStringLiteral(") VALUES(?1, ?2") +
           (c.main.empty() ? QString() : QLatin1String(", ") + parameterList(3, c.main.size())) +
           QLatin1String(")");
}

QString putBytesSql(const Columns& c) {
    return QStringLiteral("INSERT OR REPLACE INTO edt.blobs(rid, %1) VALUES(?1, %2)")
        .arg(columnList(c.bytes), parameterList(2, c.bytes.size()));
}

// Binds a value, converted to the field type, to parameter i.
void bindValue(sql::Statement& s, int i, const QVariant& value, FieldType type) {
    switch (type) {
        case FieldType::Text:
            // Most values are texts already: bound as they are, not copied.
            if (value.typeId() == QMetaType::QString)
                s.bindText(i, *static_cast<const QString*>(value.constData()));
            else
                s.bindText(i, value.toString());
            break;
        case FieldType::Bytes:
            s.bindBlob(
                i, value.typeId() == QMetaType::QString ? value.toString().toUtf8() : value.toByteArray());
            break;
        case FieldType::Logical:
            s.bindInt(i, value.toBool() ? 1 : 0);
            break;
        case FieldType::DateTime: {
            const QDateTime dt = value.toDateTime();
            if (dt.isValid())
                s.bindText(i, dt.toString(Qt::ISODateWithMs));
            else
                s.bindNull(i);
            break;
        }
    }
}

// Binds the values of the given fields from parameter first on; a missing
// trailing value binds the field's empty value.
void bindFields(sql::Statement& s, int first, const std::vector<int>& fields, const Layout& layout,
                const Values& values) {
    for (std::size_t k = 0; k < fields.size(); ++k) {
        const auto f = std::size_t(fields[k]);
        const FieldType type = layout[f].type;
        if (f < values.size())
            bindValue(s, first + int(k), values[f], type);  // without a copy of the value
        else
            bindValue(s, first + int(k), emptyValue(type), type);
    }
}

// Lookups by value. The key is written the same way in the index and in every
// query, so that SQLite recognises the index for the query: the column, or for
// a trimmed lookup the column with the blanks a person types around a name
// (half-width U+0020 and full-width U+3000 spaces, nothing else) taken off
// both ends.
QString lookupKey(int fieldIndex, bool trimmed) {
    if (!trimmed) return column(fieldIndex);
    const QString blanks = QStringLiteral(" ") + QChar(0x3000);
    return QStringLiteral("trim(%1, '%2')").arg(column(fieldIndex), blanks);
}

// A lookup index is made on the key and, for the lookups that read one text
// field of every record found, on the key, the rid and that field: the
// lookup then reads the index alone, in record order ("dv_lookup_f12_trim_f1":
// field 1 of the records whose trimmed field 12 equals a value). resultIndex
// -1: the key alone.
QString lookupIndexName(int keyIndex, bool trimmed, int resultIndex = -1) {
    return QStringLiteral("dv_lookup_") + column(keyIndex) + (trimmed ? QStringLiteral("_trim") : QString()) +
           (resultIndex >= 0 ? QLatin1String("_") + column(resultIndex) : QString());
}

// The statement that makes a lookup index, or (forCreation false) the text
// SQLite keeps of it in the file's schema.
QString lookupIndexSql(int keyIndex, bool trimmed, int resultIndex, bool forCreation) {
    QString columns = lookupKey(keyIndex, trimmed);
    if (resultIndex >= 0) columns += QStringLiteral(", rid, ") + column(resultIndex);
    return QStringLiteral("CREATE INDEX %1%2 ON records(%3)")
        .arg(forCreation ? QStringLiteral("IF NOT EXISTS main.") : QString(),
             lookupIndexName(keyIndex, trimmed, resultIndex), columns);
}

// What a lookup gives: the first record from a rid on (?2), the rid of every
// record found, or the rid and one column of the record file of each.
enum class Lookup { First, Records, Column };

// The SQL of a lookup, ?1 being the value. An empty value also finds a field
// that holds no text at all (NULL), which reads as empty. A column lookup
// names the index made for it when the file has it: SQLite would otherwise
// take the key's own index where both exist, and read the table besides.
QString lookupSql(Lookup kind, int keyFieldIndex, bool trimmed, bool emptyValue, int resultFieldIndex = 0,
                  bool columnIndex = false) {
    const QString key = lookupKey(keyFieldIndex, trimmed);
    const QString where =
        emptyValue ? QStringLiteral("(%1 = ?1 OR %1 IS NULL)").arg(key) : QStringLiteral("%1 = ?1").arg(key);
    switch (kind) {
        case Lookup::First:
            return QStringLiteral("SELECT rid FROM main.records WHERE %1 AND rid >= ?2 ORDER BY rid LIMIT 1")
                .arg(where);
        case Lookup::Records:
            return QStringLiteral("SELECT rid FROM main.records WHERE %1 ORDER BY rid").arg(where);
        case Lookup::Column:
            break;
    }
    const QString indexedBy = columnIndex ? QStringLiteral(" INDEXED BY ") +
                                                lookupIndexName(keyFieldIndex, trimmed, resultFieldIndex)
                                          : QString();
    return QStringLiteral("SELECT rid, %1 FROM main.records%2 WHERE %3 ORDER BY rid")
        .arg(column(resultFieldIndex), indexedBy, where);
}

bool isPresent(const QString& path) {
    // A link counts as present whatever it points to.
    return QFileInfo(path).exists() || QFileInfo(path).isSymLink();
}

void removeFile(const QString& path) {
    if (isPresent(path) && !QFile::remove(path)) fail(path, QStringLiteral("cannot remove the file"));
}

// Renames in one step, replacing a file at to (never writing through it).
void renameFile(const QString& from, const QString& to) {
#ifdef Q_OS_UNIX
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        const int error = errno;
        fail(to,
             QStringLiteral("cannot write the file: %1").arg(QString::fromLocal8Bit(std::strerror(error))));
    }
#else
    std::error_code ec;
    std::filesystem::rename(QFile::encodeName(from).toStdString(), QFile::encodeName(to).toStdString(), ec);
    if (ec) fail(to, QStringLiteral("cannot write the file: %1").arg(QString::fromStdString(ec.message())));
#endif
}

// Makes an empty file for the owner alone, where no file may be yet.
void createOwnerOnly(const QString& path) {
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int error = errno;
        fail(path,
             QStringLiteral("cannot write the file: %1").arg(QString::fromLocal8Bit(std::strerror(error))));
    }
    ::close(fd);
#else
    QFile f(path);
    if (!f.open(QIODevice::NewOnly | QIODevice::WriteOnly) ||
        !f.setPermissions(QFile::ReadOwner | QFile::WriteOwner))
        fail(path, QStringLiteral("cannot write the file"));
#endif
}

// Makes renames and removals in the file's folder durable.
void syncFolderOf(const QString& filePath) { platform::syncFolder(QFileInfo(filePath).absolutePath()); }

QString journalOf(const QString& path) { return path + QStringLiteral("-journal"); }

// The names a replacement of a record file and its companion goes through.
// Each new file is written under a name ending in ".dvtmp" and renamed to one
// ending in ".dvnew" once it is complete and on disk, the companion first.
// The record file's rename to ".dvnew" is the step from which the
// replacement counts as done: a replacement cut off before it is discarded,
// one cut off after it is finished (RecordFile::finishReplacement).
struct ReplaceNames {
    explicit ReplaceNames(const QString& path)
        : target(path),
          companion(companionPath(path)),
          mainWriting(path + QStringLiteral(".dvtmp")),
          bytesWriting(companion + QStringLiteral(".dvtmp")),
          mainDone(path + QStringLiteral(".dvnew")),
          bytesDone(companion + QStringLiteral(".dvnew")) {}
    QString target;
    QString companion;
    QString mainWriting;
    QString bytesWriting;
    QString mainDone;
    QString bytesDone;
};

// Puts a complete new pair in place. Each file takes its name in one rename
// over the older one, so a break leaves the older file or the newer one under
// the name, never none. The older files' journals go first: SQLite must never
// play an older file's journal into a newer file. A break between the two
// renames leaves the newer companion beside the older record file, which
// refuses it (their pair ids differ) until the next open finishes the job.
void installNewPair(const ReplaceNames& n) {
    removeFile(journalOf(n.target));
    removeFile(journalOf(n.companion));
    if (isPresent(n.bytesDone)) renameFile(n.bytesDone, n.companion);
    renameFile(n.mainDone, n.target);
    syncFolderOf(n.target);
}

// The tables of a record file and of its companion, as their statements are
// run (schema "main." or "edt.") or as SQLite keeps them in the file's schema
// (no schema).
QString fileTableSql(const QString& schema) {
    return QStringLiteral("CREATE TABLE %1dv_file(key TEXT PRIMARY KEY, value TEXT NOT NULL)").arg(schema);
}

QString fieldsTableSql(const QString& schema) {
    return QStringLiteral(
               "CREATE TABLE %1dv_fields(no INTEGER PRIMARY KEY, name TEXT NOT NULL, type TEXT NOT NULL)")
        .arg(schema);
}

QString recordsTableSql(const Layout& layout, const QString& schema) {
    QString sql =
        QStringLiteral("CREATE TABLE %1records(rid INTEGER PRIMARY KEY, deleted INTEGER NOT NULL DEFAULT 0")
            .arg(schema);
    for (int f : Columns(layout).main)
        sql += QStringLiteral(", %1 %2").arg(column(f), layout[std::size_t(f)].type == FieldType::Logical
                                                            ? QStringLiteral("INTEGER")
                                                            : QStringLiteral("TEXT"));
    return sql + QLatin1Char(')');
}

QString blobsTableSql(const Layout& layout, const QString& schema) {
    QString sql = QStringLiteral("CREATE TABLE %1blobs(rid INTEGER PRIMARY KEY").arg(schema);
    for (int f : Columns(layout).bytes) sql += QStringLiteral(", %1 BLOB").arg(column(f));
    return sql + QLatin1Char(')');
}

// The index SQLite makes for the key of dv_file.
const char* const kFileKeyIndex = "sqlite_autoindex_dv_file_1";

// A record file holds at most as many fields as SQLite allows columns.
constexpr int kMaxFields = 2000;

// Builds a new record file under temporary names beside the target and, on
// commit, moves it into place, replacing an older pair. Until then the target
// is untouched; an abandoned writer removes its temporary files. Every file
// it makes is for the owner alone.
class FileWriter {
public:
    FileWriter(const QString& target, const Layout& layout)
        : target_(target), layout_(layout), columns_(layout), names_(target) {
        if (layout.empty()) fail(target, QStringLiteral("a record file needs at least one field"));
        if (int(layout.size()) > kMaxFields)
            fail(target, QStringLiteral("too many fields for a record file"));
        // An earlier replacement cut off on its way is settled first.
        RecordFile::finishReplacement(target);
        try {
            start();
        } catch (...) {
            discard();
            throw;
        }
    }

    ~FileWriter() {
        if (!done_) discard();
    }

    void add(const Values& values, bool deleted) {
        ++rid_;
        insertRow_.bindInt(1, rid_);
        insertRow_.bindInt(2, deleted ? 1 : 0);
        bindFields(insertRow_, 3, columns_.main, layout_, values);
        insertRow_.run();
        if (!columns_.bytes.empty()) {
            putBytes_.bindInt(1, rid_);
            bindFields(putBytes_, 2, columns_.bytes, layout_, values);
            putBytes_.run();
        }
    }

    // The keys of the records added later go on after lastKey.
    void keysAfter(long long lastKey) {
        sql::Statement set =
            db_->prepare(QStringLiteral("INSERT OR REPLACE INTO main.dv_file VALUES('last_rid', ?1)"));
        set.bindText(1, QString::number(lastKey));
        set.run();
        rid_ = std::max(rid_, lastKey);
    }

    void commit() {
        db_->exec("COMMIT");
        insertRow_ = {};
        putBytes_ = {};
        db_.reset();
        // Both files are complete and on disk (a full sync at the commit).
        if (!columns_.bytes.empty()) renameFile(names_.bytesWriting, names_.bytesDone);
        renameFile(names_.mainWriting, names_.mainDone);
        syncFolderOf(target_);
        // Done: a break from here on is finished by the next open.
        done_ = true;
        installNewPair(names_);
        // A companion of the older file has no use beside a file without
        // byte arrays.
        if (columns_.bytes.empty() && isPresent(names_.companion)) {
            removeFile(names_.companion);
            syncFolderOf(target_);
        }
    }

private:
    void start() {
        createOwnerOnly(names_.mainWriting);
        if (!columns_.bytes.empty()) createOwnerOnly(names_.bytesWriting);
        db_ = std::make_unique<sql::Database>(names_.mainWriting, sql::Database::Mode::ReadWrite);
        // The files are not in place until commit, so they need no journal;
        // a full sync still puts them on disk before they are moved there.
        db_->exec(
            "PRAGMA main.journal_mode=OFF; PRAGMA main.synchronous=FULL; "
            "PRAGMA main.auto_vacuum=FULL");
        if (!columns_.bytes.empty()) {
            db_->attach(names_.bytesWriting, "edt");
            db_->exec(
                "PRAGMA edt.journal_mode=OFF; PRAGMA edt.synchronous=FULL; "
                "PRAGMA edt.auto_vacuum=FULL");
        }
        db_->exec("BEGIN");
        createSchema();
        insertRow_ = db_->prepare(insertRowSql(columns_));
        if (!columns_.bytes.empty()) putBytes_ = db_->prepare(putBytesSql(columns_));
    }

    // Closes the connection and removes whatever temporary files there are;
    // never throws.
    void discard() noexcept {
        insertRow_ = {};
        putBytes_ = {};
        db_.reset();
        for (const QString& p : {names_.mainWriting, names_.bytesWriting, names_.bytesDone,
                                 journalOf(names_.mainWriting), journalOf(names_.bytesWriting)})
            QFile::remove(p);
    }

    void createSchema() {
        const QString pair = QString::number(QRandomGenerator::global()->generate64(), 16);
        const QString main = QStringLiteral("main.");
        db_->exec(QStringLiteral("PRAGMA main.application_id=%1; PRAGMA main.user_version=%2")
                      .arg(kRecordFileId)
                      .arg(kFormatVersion)
                      .toUtf8()
                      .constData());
        db_->exec((fileTableSql(main) + QLatin1Char(';') + fieldsTableSql(main)).toUtf8().constData());
        sql::Statement setPair = db_->prepare(QStringLiteral("INSERT INTO main.dv_file VALUES('pair', ?1)"));
        setPair.bindText(1, pair);
        setPair.run();
        sql::Statement addField =
            db_->prepare(QStringLiteral("INSERT INTO main.dv_fields VALUES(?1, ?2, ?3)"));
        for (std::size_t i = 0; i < layout_.size(); ++i) {
            addField.bindInt(1, (long long)(i) + 1);
            addField.bindText(2, layout_[i].name);
            addField.bindText(3, typeName(layout_[i].type));
            addField.run();
        }
        db_->exec(recordsTableSql(layout_, main).toUtf8().constData());
        if (columns_.bytes.empty()) return;
        const QString edt = QStringLiteral("edt.");
        db_->exec(QStringLiteral("PRAGMA edt.application_id=%1; PRAGMA edt.user_version=%2")
                      .arg(kCompanionFileId)
                      .arg(kFormatVersion)
                      .toUtf8()
                      .constData());
        db_->exec(fileTableSql(edt).toUtf8().constData());
        sql::Statement setBytesPair =
            db_->prepare(QStringLiteral("INSERT INTO edt.dv_file VALUES('pair', ?1)"));
        setBytesPair.bindText(1, pair);
        setBytesPair.run();
        db_->exec(blobsTableSql(layout_, edt).toUtf8().constData());
    }

    QString target_;
    const Layout& layout_;
    Columns columns_;
    ReplaceNames names_;
    std::unique_ptr<sql::Database> db_;
    sql::Statement insertRow_;
    sql::Statement putBytes_;
    long long rid_ = 0;
    bool done_ = false;
};

// One write transaction over the record file and its companion; rolled back
// unless committed.
class Transaction {
public:
    explicit Transaction(sql::Database& db) : db_(db) { db_.exec("BEGIN IMMEDIATE"); }
    ~Transaction() {
        if (!done_) rollbackQuietly();
    }
    void commit() {
        db_.exec("COMMIT");
        done_ = true;
    }

private:
    void rollbackQuietly() {
        try {
            db_.exec("ROLLBACK");
        } catch (const StoreError&) {
            // Nothing was left open to roll back.
        }
    }
    sql::Database& db_;
    bool done_ = false;
};

}  // namespace

PickedFields pickFields(const Layout& layout, const QStringList& fieldNames, const QString& path) {
    PickedFields pick;
    if (fieldNames.isEmpty()) {
        for (std::size_t i = 0; i < layout.size(); ++i) pick.fields.push_back(i);
    } else {
        for (const QString& name : fieldNames) {
            const auto it =
                std::find_if(layout.begin(), layout.end(), [&](const FieldDef& f) { return f.name == name; });
            if (it == layout.end()) fail(path, QStringLiteral("no field named \"%1\"").arg(name));
            pick.fields.push_back(std::size_t(it - layout.begin()));
        }
    }
    for (std::size_t i : pick.fields) {
        pick.layout.push_back(layout[i]);
        pick.needBytes = pick.needBytes || layout[i].type == FieldType::Bytes;
    }
    return pick;
}

struct RecordFileWriter::Impl : FileWriter {
    using FileWriter::FileWriter;
};

RecordFileWriter::RecordFileWriter(const QString& target, const Layout& layout)
    : impl_(std::make_unique<Impl>(target, layout)) {}
RecordFileWriter::~RecordFileWriter() = default;
void RecordFileWriter::add(const Values& values, bool deleted) { impl_->add(values, deleted); }
void RecordFileWriter::commit() { impl_->commit(); }

namespace {

// --- What a record file may hold ------------------------------------------------
//
// A record file is data, never code. Its schema (and its companion's) must
// hold exactly the tables this program makes, word for word, the index SQLite
// makes for them, and the lookup indexes this program makes; anything else (a
// view, a trigger, a table or index of another program, a table with other
// columns or rules) and the file is refused before any of its records is read.

struct SchemaEntry {
    QString type;
    QString name;
    QString table;
    QString sql;
    bool sqlIsNull = false;
};

std::vector<SchemaEntry> schemaOf(sql::Database& db, const char* schema) {
    std::vector<SchemaEntry> entries;
    sql::Statement s = db.prepare(
        QStringLiteral("SELECT type, name, tbl_name, sql FROM %1.sqlite_master").arg(QLatin1String(schema)));
    while (s.step())
        entries.push_back({s.columnText(0), s.columnText(1), s.columnText(2), s.columnText(3), s.isNull(3)});
    s.reset();
    return entries;
}

[[noreturn]] void refuseEntry(const QString& path, const SchemaEntry& e) {
    fail(path, QStringLiteral("not a usable record file: it holds the %1 \"%2\", which no record file has")
                   .arg(e.type, e.name));
}

bool isFileKeyIndex(const SchemaEntry& e) {
    return e.type == QLatin1String("index") && e.name == QLatin1String(kFileKeyIndex) &&
           e.table == QLatin1String("dv_file") && e.sqlIsNull;
}

// The lookup index a name stands for ("dv_lookup_f<key>[_trim][_f<result>]"),
// when its fields are text fields of the layout.
std::optional<std::tuple<int, bool, int>> lookupIndexOf(const QString& name, const Layout& layout) {
    static const QRegularExpression pattern(
        QStringLiteral("^dv_lookup_f([1-9][0-9]{0,3})(_trim)?(?:_f([1-9][0-9]{0,3}))?$"));
    const QRegularExpressionMatch m = pattern.match(name);
    if (!m.hasMatch()) return std::nullopt;
    const int key = m.captured(1).toInt() - 1;
    const int result = m.captured(3).isEmpty() ? -1 : m.captured(3).toInt() - 1;
    const auto isText = [&](int i) {
        return i >= 0 && i < int(layout.size()) && layout[std::size_t(i)].type == FieldType::Text;
    };
    if (!isText(key) || (result >= 0 && !isText(result))) return std::nullopt;
    return std::make_tuple(key, !m.captured(2).isEmpty(), result);
}

// The table this program makes under the name, by the entry's type.
bool isTable(const SchemaEntry& e, const char* name) {
    return e.type == QLatin1String("table") && e.name == QLatin1String(name);
}

bool isLookupIndex(const SchemaEntry& e) {
    return e.type == QLatin1String("index") && e.name.startsWith(QLatin1String("dv_lookup_"));
}

// --- Files from outside ---------------------------------------------------------
//
// A file from outside the program is read within bounds of its own, set
// before SQLite reads its schema. SQLite parses the schema's statements when
// it first reads it, and evaluates nothing then: an index expression is
// evaluated when a row is written or checked, a view or trigger when it is
// used (never: views and triggers are off, see sql::Database). So the schema
// is read and compared with what this program makes before anything else is
// done with the file, and the parse itself is bounded: statements no longer,
// expressions no deeper and tables no wider than a record file's need, and a
// budget of virtual-machine steps that lets SQLite read a schema of
// kMaxSchemaEntries entries twice over. Once the schema is known to be the
// program's, the rest (the field list, the keys, the integrity check, the
// record map) may take work in proportion to the files' size only; a file
// that takes more is refused.

const sql::Database::Limits kOutsideLimits{64 * 1024, 64, 512};
constexpr int kMaxSchemaEntries = 64;
constexpr long long kSchemaSteps = 2048;
constexpr long long kStepsPerByte = 16;
constexpr long long kBaseSteps = 1000000;

long long workSteps(qint64 bytes) { return kBaseSteps + kStepsPerByte * std::max<qint64>(bytes, 0); }

// Opens a connection; one to a file from outside is bounded for reading
// the schema.
std::unique_ptr<sql::Database> openConnection(const QString& path, sql::Database::Mode mode, Origin origin) {
    auto db = std::make_unique<sql::Database>(path, mode);
    if (origin == Origin::Outside) {
        db->limit(kOutsideLimits);
        db->limitSteps(kSchemaSteps);
    }
    return db;
}

// The schema of a file from outside, bounded in its number of entries.
std::vector<SchemaEntry> outsideSchemaOf(sql::Database& db, const char* schema, const QString& path) {
    std::vector<SchemaEntry> entries = schemaOf(db, schema);
    if (entries.size() > std::size_t(kMaxSchemaEntries))
        fail(path, QStringLiteral("not a usable record file: its schema holds %1 entries, more than the %2 "
                                  "a record file may have")
                       .arg(entries.size())
                       .arg(kMaxSchemaEntries));
    return entries;
}

// Checks a record file's header: its application id and format version.
void checkRecordFileHeader(sql::Database& db, const QString& path) {
    if (db.queryInt(QStringLiteral("PRAGMA main.application_id")) != kRecordFileId)
        fail(path, QStringLiteral("not a record file"));
    const long long version = db.queryInt(QStringLiteral("PRAGMA main.user_version"));
    if (version != kFormatVersion)
        fail(path, QStringLiteral("record file of an unknown format version %1").arg(version));
}

// Checks that the record file's schema holds nothing but what this program
// makes, the records table and the lookup indexes aside: their statements
// depend on the field list, which checkFieldList reads.
void checkRecordFileEntries(const std::vector<SchemaEntry>& entries, const QString& path) {
    std::set<QString> tables;
    for (const SchemaEntry& e : entries) {
        if (isTable(e, "dv_file")) {
            if (e.sql != fileTableSql(QString())) refuseEntry(path, e);
        } else if (isTable(e, "dv_fields")) {
            if (e.sql != fieldsTableSql(QString())) refuseEntry(path, e);
        } else if (isTable(e, "records")) {
            // Checked against the field list.
        } else if (isFileKeyIndex(e)) {
            continue;
        } else if (isLookupIndex(e) && e.table == QLatin1String("records")) {
            continue;  // checked against the field list
        } else {
            refuseEntry(path, e);
        }
        tables.insert(e.name);
    }
    if (tables.size() != 3) fail(path, QStringLiteral("not a usable record file: a table is missing"));
}

// Reads the field list into layout and checks the records table and the
// lookup indexes against it, word for word.
void checkFieldList(sql::Database& db, const std::vector<SchemaEntry>& entries, const QString& path,
                    Layout& layout) {
    layout.clear();
    sql::Statement fields =
        db.prepare(QStringLiteral("SELECT no, name, type FROM main.dv_fields ORDER BY no"));
    while (fields.step()) {
        const std::optional<FieldType> type = typeFromName(fields.columnText(2));
        if (fields.columnInt(0) != (long long)(layout.size()) + 1 || !type ||
            int(layout.size()) == kMaxFields) {
            fields.reset();
            fail(path, QStringLiteral("the field list of the file is damaged"));
        }
        layout.push_back({fields.columnText(1), *type});
    }
    fields.reset();
    if (layout.empty()) fail(path, QStringLiteral("the field list of the file is damaged"));

    for (const SchemaEntry& e : entries) {
        if (isTable(e, "records")) {
            if (e.sql != recordsTableSql(layout, QString())) refuseEntry(path, e);
        } else if (isLookupIndex(e)) {
            const auto index = lookupIndexOf(e.name, layout);
            if (!index) refuseEntry(path, e);
            const auto [key, trimmed, result] = *index;
            if (e.sql != lookupIndexSql(key, trimmed, result, false)) refuseEntry(path, e);
        }
    }
}

// Checks the schema of a companion against the layout's byte arrays.
void checkCompanionEntries(const std::vector<SchemaEntry>& entries, const QString& companion,
                           const Layout& layout) {
    std::set<QString> tables;
    for (const SchemaEntry& e : entries) {
        if (isTable(e, "dv_file")) {
            if (e.sql != fileTableSql(QString())) refuseEntry(companion, e);
        } else if (isTable(e, "blobs")) {
            if (e.sql != blobsTableSql(layout, QString())) refuseEntry(companion, e);
        } else if (isFileKeyIndex(e)) {
            continue;
        } else {
            refuseEntry(companion, e);
        }
        tables.insert(e.name);
    }
    if (tables.size() != 2)
        fail(companion, QStringLiteral("not a usable companion file: a table is missing"));
}

// Refuses a file from outside whose keys leave no ample room to add records
// (kMaxOutsideKey), or that has a key below 1 (no record is known by one) or
// a key counter that is not a number.
void checkKeys(sql::Database& db, const QString& path) {
    const long long first = db.queryInt(QStringLiteral("SELECT min(rid) FROM main.records"), 1);
    if (first < 1)
        fail(path, QStringLiteral("not a usable record file: a record has the key %1, and keys start at 1")
                       .arg(first));
    long long last = db.queryInt(QStringLiteral("SELECT max(rid) FROM main.records"), 0);
    sql::Statement counter =
        db.prepare(QStringLiteral("SELECT value FROM main.dv_file WHERE key = 'last_rid'"));
    if (counter.step()) {
        static const QRegularExpression digits(QStringLiteral("^[0-9]{1,19}$"));
        const QString text = counter.columnText(0);
        bool number = false;
        const long long given = text.toLongLong(&number);
        counter.reset();
        if (!digits.match(text).hasMatch() || !number)
            fail(path, QStringLiteral("not a usable record file: its key counter \"%1\" is damaged")
                           .arg(text.left(40)));
        last = std::max(last, given);
    }
    counter.reset();
    if (last > kMaxOutsideKey)
        fail(path,
             QStringLiteral("not a usable record file: its keys have come to %1, too near their end for "
                            "records to go on being added (a file taken in may have come to %2 at most)")
                 .arg(last)
                 .arg(kMaxOutsideKey));
}

// SQLite's integrity check of the schema's file: every page, the map of free
// pages, every index against its table.
void checkIntegrity(sql::Database& db, const char* schema, const QString& path) {
    sql::Statement check =
        db.prepare(QStringLiteral("PRAGMA %1.integrity_check(10)").arg(QLatin1String(schema)));
    QStringList found;
    while (check.step()) found << check.columnText(0);
    check.reset();
    if (found != QStringList{QStringLiteral("ok")})
        fail(path,
             QStringLiteral("fails SQLite's integrity check (%1)").arg(found.join(QStringLiteral("; "))));
}

qint64 sizeOf(const QString& path) { return QFileInfo(path).size(); }

// Opens path with the given mode and checks that it is a record file (and,
// when the layout has byte arrays, that its companion belongs to it). Reads
// only; fills layout. A connection to a file from outside keeps the bound of
// work in proportion to the files' size.
std::unique_ptr<sql::Database> connect(const QString& path, sql::Database::Mode mode, Origin origin,
                                       Layout& layout) {
    const bool outside = origin == Origin::Outside;
    const QString companion = companionPath(path);
    const long long work = outside ? workSteps(sizeOf(path) + sizeOf(companion)) : 0;
    auto db = openConnection(path, mode, origin);
    checkRecordFileHeader(*db, path);
    const std::vector<SchemaEntry> entries =
        outside ? outsideSchemaOf(*db, "main", path) : schemaOf(*db, "main");
    checkRecordFileEntries(entries, path);
    if (outside) db->limitSteps(work);
    checkFieldList(*db, entries, path, layout);
    if (outside) checkKeys(*db, path);

    const bool hasBytes = std::any_of(layout.begin(), layout.end(),
                                      [](const FieldDef& f) { return f.type == FieldType::Bytes; });
    if (!hasBytes) return db;
    if (!QFileInfo(companion).isFile())
        fail(companion, QStringLiteral("the companion file of %1 is missing").arg(path));
    const QString pair = db->queryText(QStringLiteral("SELECT value FROM main.dv_file WHERE key = 'pair'"));
    try {
        // SQLite reads the companion's schema as it attaches it.
        if (outside) db->limitSteps(kSchemaSteps);
        db->attach(companion, "edt");
        if (db->queryInt(QStringLiteral("PRAGMA edt.application_id")) == kCompanionFileId) {
            checkCompanionEntries(outside ? outsideSchemaOf(*db, "edt", companion) : schemaOf(*db, "edt"),
                                  companion, layout);
            if (outside) db->limitSteps(work);
            if (db->queryText(QStringLiteral("SELECT value FROM edt.dv_file WHERE key = 'pair'")) == pair)
                return db;
        }
    } catch (const sql::RecoveryNeeded&) {
        throw;
    } catch (const StoreError& e) {
        fail(companion, QStringLiteral("the companion file of %1 cannot be used (%2)")
                            .arg(path, QString::fromUtf8(e.what())));
    }
    fail(companion, QStringLiteral("not the companion file of %1").arg(path));
}

}  // namespace

// --- Opening and creating ---------------------------------------------------

Layout checkOutsideRecordFile(const QString& path) {
    if (!QFileInfo(path).isFile()) fail(path, QStringLiteral("not a record file"));
    auto db = openConnection(path, sql::Database::Mode::ReadOnly, Origin::Outside);
    // Pages are read from a mapping of the file rather than copied in.
    db->exec("PRAGMA main.mmap_size=4294967296");
    // Every check reads the same state of the file.
    db->exec("BEGIN");
    checkRecordFileHeader(*db, path);
    const std::vector<SchemaEntry> entries = outsideSchemaOf(*db, "main", path);
    checkRecordFileEntries(entries, path);
    db->limitSteps(workSteps(sizeOf(path)));
    Layout layout;
    checkFieldList(*db, entries, path, layout);
    checkKeys(*db, path);
    checkIntegrity(*db, "main", path);
    db->exec("COMMIT");
    return layout;
}

void checkOutsideCompanion(const QString& path, const Layout& layout) {
    if (!QFileInfo(path).isFile()) fail(path, QStringLiteral("not a companion file"));
    auto db = openConnection(path, sql::Database::Mode::ReadOnly, Origin::Outside);
    db->exec("PRAGMA main.mmap_size=4294967296");
    db->exec("BEGIN");
    if (db->queryInt(QStringLiteral("PRAGMA main.application_id")) != kCompanionFileId)
        fail(path, QStringLiteral("not a companion file"));
    checkCompanionEntries(outsideSchemaOf(*db, "main", path), path, layout);
    db->limitSteps(workSteps(sizeOf(path)));
    checkIntegrity(*db, "main", path);
    db->exec("COMMIT");
}

RecordFile::RecordFile(const QString& path, Origin origin) : path_(path) {
    const QFileInfo info(path);
    if (!info.exists()) fail(path, QStringLiteral("the file does not exist"));
    if (!info.isFile()) fail(path, QStringLiteral("not a record file"));
    // Check read-only first, so nothing is written to a file that is not
    // ours. A file left in the middle of a change needs a read-write
    // connection, which rolls the change back before reading.
    try {
        connect(path, sql::Database::Mode::ReadOnly, origin, layout_);
    } catch (const sql::RecoveryNeeded&) {
    }
    db_ = connect(path, sql::Database::Mode::ReadWrite, origin, layout_);

    const Columns columns(layout_);
    mainFields_ = columns.main;
    byteFields_ = columns.bytes;
    slots_.assign(layout_.size(), 0);
    for (std::size_t k = 0; k < mainFields_.size(); ++k) slots_[std::size_t(mainFields_[k])] = int(k);
    for (std::size_t k = 0; k < byteFields_.size(); ++k) slots_[std::size_t(byteFields_[k])] = int(k);
    db_->exec("PRAGMA main.journal_mode=DELETE; PRAGMA main.synchronous=FULL");
    if (!byteFields_.empty()) db_->exec("PRAGMA edt.journal_mode=DELETE; PRAGMA edt.synchronous=FULL");

    selectRows_ = db_->prepare(
        QStringLiteral("SELECT rid%1%2 FROM main.records WHERE rid >= ?1 ORDER BY rid LIMIT ?2")
            .arg(mainFields_.empty() ? QString() : QStringLiteral(", "), columnList(mainFields_)));
    insertRow_ = db_->prepare(insertRowSql(columns));
    {
        // A file of byte arrays only still updates its row, so that a change
        // of a record that is gone shows.
        QStringList sets;
        for (std::size_t k = 0; k < mainFields_.size(); ++k)
            sets << QStringLiteral("%1 = ?%2").arg(column(mainFields_[k])).arg(k + 2);
        if (sets.isEmpty()) sets << QStringLiteral("deleted = deleted");
        updateRow_ = db_->prepare(
            QStringLiteral("UPDATE main.records SET %1 WHERE rid = ?1").arg(sets.join(QLatin1String(", "))));
    }
    markRow_ = db_->prepare(QStringLiteral("UPDATE main.records SET deleted = 1 WHERE rid = ?1"));
    if (!byteFields_.empty()) {
        selectBytes_ = db_->prepare(
            QStringLiteral("SELECT rid, %1 FROM edt.blobs WHERE rid BETWEEN ?1 AND ?2 ORDER BY rid")
                .arg(columnList(byteFields_)));
        putBytes_ = db_->prepare(putBytesSql(columns));
    }
    loadRecordMap();
    pos_ = count() > 0 ? 1 : 0;
    // Open, the file is worked like any other.
    if (origin == Origin::Outside) db_->limitSteps(0);
}

RecordFile::~RecordFile() = default;

void RecordFile::create(const QString& path, const Layout& layout, long long lastKey) {
    FileWriter writer(path, layout);
    if (lastKey > 0) writer.keysAfter(lastKey);
    writer.commit();
}

void RecordFile::finishReplacement(const QString& path) {
    const ReplaceNames n(path);
    // A companion of the older file that the newer one has no use for may
    // stay beside it; it is never read.
    if (isPresent(n.mainDone)) installNewPair(n);
    // What is left was still being written when its writer stopped: the
    // pair in place is the one that counts, and the leftovers are of no use
    // (one that cannot be removed now is refused by the next writer).
    for (const QString& p :
         {n.mainWriting, n.bytesWriting, n.bytesDone, journalOf(n.mainWriting), journalOf(n.bytesWriting)})
        if (isPresent(p)) QFile::remove(p);
}

void RecordFile::loadRecordMap() {
    rowids_.clear();
    deleted_.clear();
    sql::Statement s = db_->prepare(QStringLiteral("SELECT rid, deleted FROM main.records ORDER BY rid"));
    while (s.step()) {
        rowids_.push_back(s.columnInt(0));
        deleted_.push_back(s.columnInt(1) != 0 ? 1 : 0);
    }
    s.reset();
    // A file written before rids were remembered starts from its greatest rid.
    bool ok = false;
    const long long stored =
        db_->queryText(
               QStringLiteral("SELECT coalesce((SELECT value FROM main.dv_file WHERE key = 'last_rid'), '')"))
            .toLongLong(&ok);
    lastRid_ = rowids_.empty() ? 0 : rowids_.back();
    if (ok && stored > lastRid_) lastRid_ = stored;
}

long long RecordFile::ridsAfter(long long count) {
    if (lastRid_ > std::numeric_limits<long long>::max() - count - 1)
        fail(path_, QStringLiteral("the file has used up its record keys"));
    if (!setLastRid_.handle())
        setLastRid_ =
            db_->prepare(QStringLiteral("INSERT OR REPLACE INTO main.dv_file VALUES('last_rid', ?1)"));
    setLastRid_.bindText(1, QString::number(lastRid_ + count));
    setLastRid_.run();
    return lastRid_;
}

long long RecordFile::keyOf(int recordNumber) const {
    return recordNumber >= 1 && recordNumber <= count() ? rowids_[std::size_t(recordNumber - 1)] : 0;
}

int RecordFile::recordOfKey(long long key) const {
    const auto it = std::lower_bound(rowids_.begin(), rowids_.end(), key);
    return it == rowids_.end() || *it != key ? 0 : int(it - rowids_.begin()) + 1;
}

Values RecordFile::recordValues(int recordNumber) const {
    if (recordNumber < 1 || recordNumber > count())
        fail(path_, QStringLiteral("there is no record %1").arg(recordNumber));
    return values(recordNumber);
}

bool RecordFile::modifyKey(long long key, const Values& values) {
    if (recordOfKey(key) == 0) return false;
    invalidate();
    Transaction tx(*db_);
    updateRow_.bindInt(1, key);
    bindFields(updateRow_, 2, mainFields_, layout_, values);
    updateRow_.run();
    requireOneRowChanged();
    if (!byteFields_.empty()) {
        putBytes_.bindInt(1, key);
        bindFields(putBytes_, 2, byteFields_, layout_, values);
        putBytes_.run();
    }
    tx.commit();
    return true;
}

KeyedWrite RecordFile::writeKeyIf(long long key, const StoredCheck& accept, const Values* values,
                                  Values* before) {
    const int n = recordOfKey(key);
    if (n == 0) return KeyedWrite::Gone;
    // One program works a record file at a time (its lock): what is read now
    // is what the write replaces.
    const Values stored = recordValues(n);
    if (before) *before = stored;
    if (accept && !accept(stored)) return KeyedWrite::Refused;
    if (values ? modifyKey(key, *values) : removeKey(key)) return KeyedWrite::Done;
    return KeyedWrite::Gone;
}

bool RecordFile::removeKey(long long key) {
    const int n = recordOfKey(key);
    if (n == 0) return false;
    invalidate();
    {
        Transaction tx(*db_);
        sql::Statement del = db_->prepare(QStringLiteral("DELETE FROM main.records WHERE rid = ?1"));
        del.bindInt(1, key);
        del.run();
        requireOneRowChanged();
        if (!byteFields_.empty()) {
            sql::Statement delBytes = db_->prepare(QStringLiteral("DELETE FROM edt.blobs WHERE rid = ?1"));
            delBytes.bindInt(1, key);
            delBytes.run();
        }
        tx.commit();
    }
    rowids_.erase(rowids_.begin() + (n - 1));
    deleted_.erase(deleted_.begin() + (n - 1));
    // The cursor stays on its record, or moves to the next one kept.
    if (pos_ > n) --pos_;
    if (pos_ > count()) pos_ = 0;
    return true;
}

// --- Cursor -------------------------------------------------------------------

void RecordFile::goTo(int recordNumber) {
    pos_ = (recordNumber >= 1 && recordNumber <= count()) ? recordNumber : 0;
}

void RecordFile::skip(int n) {
    if (count() == 0) return;
    if (pos_ == 0) {
        // From the end only a step back leads into the file.
        if (n < 0) pos_ = std::max(1, count() + 1 + n);
        return;
    }
    const long long target = (long long)(pos_) + n;
    pos_ = target > count() ? 0 : int(std::max(1LL, target));
}

// --- Reading --------------------------------------------------------------------

void RecordFile::invalidate() const {
    // Keeps the buffers' memory for the next batch.
    batch_.first = 0;
    batch_.records = 0;
    batch_.chars.clear();
    batch_.cells.clear();
    batch_.bytes.clear();
    batch_.bytesFirst = batch_.bytesEnd = 0;
}

void RecordFile::fetchBatch(int recordNumber) const {
    // Reading on from the end of the last batch is a walk: read ahead, twice
    // as far each time, so that a step or two stays cheap and a long walk
    // starts few queries. Anything else reads just the one record.
    const bool walking = batch_.first > 0 && recordNumber == batch_.end();
    const int ahead = std::clamp(2 * batch_.records, kFirstWalkBatch, kBatchSize);
    const int wanted = walking ? std::min(ahead, count() - recordNumber + 1) : 1;
    invalidate();
    batch_.cells.reserve(std::size_t(wanted) * mainFields_.size());
    selectRows_.bindInt(1, rowids_[std::size_t(recordNumber - 1)]);
    selectRows_.bindInt(2, wanted);
    int got = 0;
    try {
        while (got < wanted && selectRows_.step()) {
            if (selectRows_.columnInt(0) != rowids_[std::size_t(recordNumber - 1 + got)])
                fail(path_, QStringLiteral("the file was changed by another program"));
            for (std::size_t k = 0; k < mainFields_.size(); ++k) {
                const int col = int(k) + 1;
                Cell cell;
                if (layout_[std::size_t(mainFields_[k])].type == FieldType::Logical) {
                    cell.value = selectRows_.columnInt(col);
                    cell.size = 0;
                } else if (const std::string_view text = selectRows_.columnRaw(col); text.data()) {
                    cell.value = (long long)(batch_.chars.size());
                    cell.size = int(text.size());
                    batch_.chars.append(text);
                }
                batch_.cells.push_back(cell);
            }
            ++got;
        }
    } catch (...) {
        selectRows_.reset();
        invalidate();
        throw;
    }
    selectRows_.reset();
    if (got != wanted) {
        invalidate();
        fail(path_, QStringLiteral("the file was changed by another program"));
    }
    batch_.first = recordNumber;
    batch_.records = got;
}

void RecordFile::fetchBytes(int recordNumber) const {
    const auto first = std::size_t(batch_.first - 1);
    const auto from = std::size_t(recordNumber - batch_.first);
    const auto records = std::size_t(batch_.records);
    const std::size_t width = byteFields_.size();
    batch_.bytes.assign(records * width, QByteArray());
    batch_.bytesFirst = batch_.bytesEnd = 0;
    selectBytes_.bindInt(1, rowids_[first + from]);
    selectBytes_.bindInt(2, rowids_[first + records - 1]);
    std::size_t k = from;  // the record the next row may belong to
    qsizetype loaded = 0;
    try {
        while (loaded < kBytesBudget && selectBytes_.step()) {
            const long long rid = selectBytes_.columnInt(0);
            while (k < records && rowids_[first + k] < rid) ++k;  // records without a row: empty
            if (k == records) break;
            if (rowids_[first + k] != rid) continue;
            for (std::size_t b = 0; b < width; ++b) {
                QByteArray& bytes = batch_.bytes[k * width + b];
                bytes = selectBytes_.columnBlob(int(b) + 1);
                loaded += bytes.size();
            }
            ++k;
        }
        if (loaded < kBytesBudget) k = records;  // every row up to the batch's end was read
    } catch (...) {
        selectBytes_.reset();
        invalidate();
        throw;
    }
    selectBytes_.reset();
    batch_.bytesFirst = recordNumber;
    batch_.bytesEnd = batch_.first + int(k);
}

void RecordFile::fetch(int recordNumber, bool withBytes) const {
    if (!batch_.holds(recordNumber)) fetchBatch(recordNumber);
    if (withBytes && !byteFields_.empty() && !batch_.holdsBytes(recordNumber)) fetchBytes(recordNumber);
}

QVariant RecordFile::value(int recordNumber, int fieldIndex) const {
    const auto record = std::size_t(recordNumber - batch_.first);
    const auto slot = std::size_t(slots_[std::size_t(fieldIndex)]);
    const FieldType type = layout_[std::size_t(fieldIndex)].type;
    if (type == FieldType::Bytes) return batch_.bytes[record * byteFields_.size() + slot];
    const Cell& cell = batch_.cells[record * mainFields_.size() + slot];
    if (type == FieldType::Logical) return cell.value != 0;
    if (cell.size < 0) return emptyValue(type);
    const std::string_view utf8{batch_.chars.data() + cell.value, std::size_t(cell.size)};
    if (type == FieldType::Text) return textValue(utf8);
    return QDateTime::fromString(sql::textOf(utf8), Qt::ISODateWithMs);
}

void RecordFile::refill(QVariant& v, int recordNumber, int fieldIndex) const {
    const FieldType type = layout_[std::size_t(fieldIndex)].type;
    const Cell* cell = type == FieldType::Text
                           ? &batch_.cells[std::size_t(recordNumber - batch_.first) * mainFields_.size() +
                                           std::size_t(slots_[std::size_t(fieldIndex)])]
                           : nullptr;
    if (!cell || cell->size < 0) {
        v = value(recordNumber, fieldIndex);
        return;
    }
    decodeInto(v, {batch_.chars.data() + cell->value, std::size_t(cell->size)});
}

void RecordFile::walk(const Table::Visit& visit) const {
    Values values(layout_.size());
    const bool withBytes = !byteFields_.empty();
    for (int n = 1; n <= count(); ++n) {
        fetch(n, withBytes);
        for (std::size_t f = 0; f < layout_.size(); ++f) refill(values[f], n, int(f));
        if (!visit(n, values)) return;
    }
}

QVariant RecordFile::fieldOf(int recordNumber, int field) const {
    if (recordNumber < 1 || recordNumber > count() || field < 1 || field > int(layout_.size()))
        return QVariant();
    fetch(recordNumber, layout_[std::size_t(field - 1)].type == FieldType::Bytes);
    return value(recordNumber, field - 1);
}

QStringList RecordFile::readColumn(int field) const {
    QStringList out;
    if (field < 1 || field > int(layout_.size())) return out;
    const FieldType type = layout_[std::size_t(field - 1)].type;
    if (type != FieldType::Text) {
        // Rare and small: go through the record reads.
        out.reserve(count());
        for (int n = 1; n <= count(); ++n) {
            fetch(n, type == FieldType::Bytes);
            out << value(n, field - 1).toString();
        }
        return out;
    }
    sql::Statement st =
        db_->prepare(QStringLiteral("SELECT rid, %1 FROM main.records ORDER BY rid").arg(column(field - 1)));
    out.reserve(count());
    std::size_t n = 0;
    while (st.step()) {
        if (n >= rowids_.size() || st.columnInt(0) != rowids_[n])
            fail(path_, QStringLiteral("the file was changed by another program"));
        const std::string_view text = st.columnRaw(1);
        out << (text.data() ? sql::textOf(text) : QString(QLatin1String("")));
        ++n;
    }
    if (n != rowids_.size()) fail(path_, QStringLiteral("the file was changed by another program"));
    return out;
}

Values RecordFile::values(int recordNumber) const {
    fetch(recordNumber, true);
    Values out;
    out.reserve(layout_.size());
    for (int f = 0; f < int(layout_.size()); ++f) out.push_back(value(recordNumber, f));
    return out;
}

QVariant RecordFile::read(int field) const {
    if (field < 1 || field > int(layout_.size())) return QVariant();
    const FieldType type = layout_[std::size_t(field - 1)].type;
    if (pos_ == 0) return emptyValue(type);
    fetch(pos_, type == FieldType::Bytes);
    return value(pos_, field - 1);
}

Values RecordFile::readAll() const {
    if (pos_ == 0) {
        Values empty;
        for (const FieldDef& f : layout_) empty.push_back(emptyValue(f.type));
        return empty;
    }
    return values(pos_);
}

bool RecordFile::isDeleted() const { return pos_ > 0 && deleted_[std::size_t(pos_ - 1)] != 0; }

// --- Changes ----------------------------------------------------------------------

void RecordFile::append(const std::vector<Values>& records) {
    if (records.empty()) return;
    invalidate();
    long long rid = 0;
    {
        Transaction tx(*db_);
        rid = ridsAfter((long long)(records.size()));
        for (const Values& values : records) {
            ++rid;
            insertRow_.bindInt(1, rid);
            insertRow_.bindInt(2, 0);
            bindFields(insertRow_, 3, mainFields_, layout_, values);
            insertRow_.run();
            if (!byteFields_.empty()) {
                putBytes_.bindInt(1, rid);
                bindFields(putBytes_, 2, byteFields_, layout_, values);
                putBytes_.run();
            }
        }
        tx.commit();
    }
    lastRid_ = rid;
    for (long long r = rid - (long long)(records.size()) + 1; r <= rid; ++r) {
        rowids_.push_back(r);
        deleted_.push_back(0);
    }
    pos_ = count();
}

void RecordFile::beginBatch() {
    invalidate();
    batchAppended_ = 0;
    db_->exec("BEGIN IMMEDIATE");
}

bool RecordFile::writeBatch(const std::vector<RecordChange>& changes, const std::vector<Values>& appended,
                            const std::function<bool()>& proceed) {
    for (const RecordChange& c : changes) {
        const long long changed = rowids_[std::size_t(c.record - 1)];
        updateRow_.bindInt(1, changed);
        bindFields(updateRow_, 2, mainFields_, layout_, c.values);
        updateRow_.run();
        requireOneRowChanged();
        if (!byteFields_.empty()) {
            putBytes_.bindInt(1, changed);
            bindFields(putBytes_, 2, byteFields_, layout_, c.values);
            putBytes_.run();
        }
        if (!proceed()) return false;
    }
    long long rid = appended.empty() ? 0 : ridsAfter((long long)(appended.size()));
    for (const Values& values : appended) {
        ++rid;
        insertRow_.bindInt(1, rid);
        insertRow_.bindInt(2, 0);
        bindFields(insertRow_, 3, mainFields_, layout_, values);
        insertRow_.run();
        if (!byteFields_.empty()) {
            putBytes_.bindInt(1, rid);
            bindFields(putBytes_, 2, byteFields_, layout_, values);
            putBytes_.run();
        }
        ++batchAppended_;
        if (!proceed()) return false;
    }
    return true;
}

void RecordFile::commitBatch() {
    db_->exec("COMMIT");
    if (batchAppended_ == 0) return;
    const long long last = lastRid_;
    for (long long r = last + 1; r <= last + batchAppended_; ++r) {
        rowids_.push_back(r);
        deleted_.push_back(0);
    }
    lastRid_ = last + batchAppended_;
    batchAppended_ = 0;
    pos_ = count();
}

void RecordFile::rollbackBatch() {
    batchAppended_ = 0;
    invalidate();
    try {
        db_->exec("ROLLBACK");
    } catch (const StoreError&) {
        // A failed statement may have ended the transaction already.
    }
}

void RecordFile::modify(const Values& values) {
    if (pos_ > 0) modifyKey(rowids_[std::size_t(pos_ - 1)], values);
}

void RecordFile::requireOneRowChanged() const {
    // The record map says the record is there; the file says otherwise when
    // another program took it away. The change is not made then.
    if (db_->changes() != 1)
        fail(path_, QStringLiteral("the record was removed by another program; the change was not made"));
}

void RecordFile::markDeleted() {
    if (pos_ == 0 || deleted_[std::size_t(pos_ - 1)]) return;
    invalidate();
    Transaction tx(*db_);
    markRow_.bindInt(1, rowids_[std::size_t(pos_ - 1)]);
    markRow_.run();
    requireOneRowChanged();
    tx.commit();
    deleted_[std::size_t(pos_ - 1)] = 1;
}

void RecordFile::purge() {
    if (std::find(deleted_.begin(), deleted_.end(), 1) == deleted_.end()) return;
    invalidate();
    {
        Transaction tx(*db_);
        if (!byteFields_.empty())
            db_->exec("DELETE FROM edt.blobs WHERE rid IN (SELECT rid FROM main.records WHERE deleted <> 0)");
        db_->exec("DELETE FROM main.records WHERE deleted <> 0");
        tx.commit();
    }
    // The cursor stays on its record, or moves to the next one kept.
    std::vector<long long> kept;
    kept.reserve(rowids_.size());
    int newPos = 0;
    for (std::size_t i = 0; i < rowids_.size(); ++i) {
        if (int(i) + 1 == pos_) newPos = int(kept.size()) + 1;
        if (!deleted_[i]) kept.push_back(rowids_[i]);
    }
    rowids_ = std::move(kept);
    deleted_.assign(rowids_.size(), 0);
    pos_ = newPos > count() ? 0 : newPos;
}

void RecordFile::clear() {
    invalidate();
    {
        Transaction tx(*db_);
        db_->exec("DELETE FROM main.records");
        if (!byteFields_.empty()) db_->exec("DELETE FROM edt.blobs");
        tx.commit();
    }
    rowids_.clear();
    deleted_.clear();
    pos_ = 0;
}

// --- Searching and copying ----------------------------------------------------------

bool RecordFile::find(const Condition& condition) {
    if (pos_ == 0) return false;
    for (int n = pos_; n <= count(); ++n) {
        if (!condition || condition(RecordView(layout_, *this, n))) {
            pos_ = n;
            return true;
        }
    }
    pos_ = 0;
    return false;
}

// --- Lookups by value ------------------------------------------------------------

void RecordFile::checkKeyField(int field) const {
    if (field < 1 || field > int(layout_.size()))
        fail(path_, QStringLiteral("there is no field %1 to look up").arg(field));
    if (layout_[std::size_t(field - 1)].type != FieldType::Text)
        fail(path_, QStringLiteral("field %1 (%2) is not a text field and cannot be looked up")
                        .arg(field)
                        .arg(layout_[std::size_t(field - 1)].name));
}

int RecordFile::columnIndexField(int resultField) const {
    return resultField >= 1 && layout_[std::size_t(resultField - 1)].type == FieldType::Text ? resultField
                                                                                             : 0;
}

bool RecordFile::hasIndex(const QString& name) const {
    sql::Statement exists = db_->prepare(
        QStringLiteral("SELECT count(*) FROM main.sqlite_master WHERE type = 'index' AND name = ?1"));
    exists.bindText(1, name);
    const bool present = exists.step() && exists.columnInt(0) > 0;
    exists.reset();
    return present;
}

bool RecordFile::ensureLookupIndex(int field, bool trimmed, int resultField) {
    const auto key = std::make_tuple(field, trimmed, resultField);
    if (const auto it = lookupIndexes_.find(key); it != lookupIndexes_.end()) return it->second;
    const QString name = lookupIndexName(field - 1, trimmed, resultField - 1);
    if (hasIndex(name)) return lookupIndexes_[key] = true;
    // A file that cannot be written is searched without the index.
    if (db_->isReadOnly()) return lookupIndexes_[key] = false;
    // A lookup does not wait for another program's change to end: it
    // searches without the index this time and tries again the next.
    if (!db_->tryBeginWrite()) return false;
    bool made = false;
    try {
        db_->exec(lookupIndexSql(field - 1, trimmed, resultField - 1, true).toUtf8().constData());
        db_->exec("COMMIT");
        made = true;
    } catch (const StoreError&) {
        // No room for it, or the like: the lookups search without it while
        // the file stays open. A damaged file shows in the search itself.
        try {
            db_->exec("ROLLBACK");
        } catch (const StoreError&) {
            // The failed statement already ended the transaction.
        }
    }
    return lookupIndexes_[key] = made;
}

QString RecordFile::lookupQuery(int resultField, int keyField, bool trimmed, bool emptyValue,
                                bool columnIndex) const {
    if (resultField == 0) return lookupSql(Lookup::First, keyField - 1, trimmed, emptyValue);
    if (layout_[std::size_t(resultField - 1)].type == FieldType::Text)
        return lookupSql(Lookup::Column, keyField - 1, trimmed, emptyValue, resultField - 1, columnIndex);
    return lookupSql(Lookup::Records, keyField - 1, trimmed, emptyValue);
}

sql::Statement& RecordFile::lookupStatement(int resultField, int keyField, bool trimmed, bool emptyValue,
                                            bool columnIndex) {
    const auto key = std::make_tuple(resultField, keyField, trimmed, emptyValue, columnIndex);
    if (const auto it = lookups_.find(key); it != lookups_.end()) return it->second;
    sql::Statement st = db_->prepare(lookupQuery(resultField, keyField, trimmed, emptyValue, columnIndex));
    return lookups_.emplace(key, std::move(st)).first->second;
}

int RecordFile::recordOf(long long rid) const {
    const auto it = std::lower_bound(rowids_.begin(), rowids_.end(), rid);
    if (it == rowids_.end() || *it != rid)
        fail(path_, QStringLiteral("the file was changed by another program"));
    return int(it - rowids_.begin()) + 1;
}

int RecordFile::findEqual(int field, const QString& value, bool trimmed) {
    checkKeyField(field);
    if (pos_ == 0) return 0;
    ensureLookupIndex(field, trimmed, 0);
    sql::Statement& st = lookupStatement(0, field, trimmed, value.isEmpty(), false);
    st.bindText(1, value);
    st.bindInt(2, rowids_[std::size_t(pos_ - 1)]);
    long long rid = 0;
    bool found = false;
    try {
        found = st.step();
        if (found) rid = st.columnInt(0);
    } catch (...) {
        st.reset();
        throw;
    }
    st.reset();
    pos_ = found ? recordOf(rid) : 0;
    return pos_;
}

QStringList RecordFile::columnWhereEqual(int resultField, int keyField, const QString& value, bool trimmed) {
    checkKeyField(keyField);
    if (resultField < 1 || resultField > int(layout_.size()))
        fail(path_, QStringLiteral("there is no field %1 to read").arg(resultField));
    // A text result is read from an index of its own, anything else through
    // the records the key's index finds.
    const int indexResult = columnIndexField(resultField);
    const bool columnIndex = ensureLookupIndex(keyField, trimmed, indexResult) && indexResult > 0;
    const bool textResult = indexResult > 0;
    sql::Statement& st = lookupStatement(resultField, keyField, trimmed, value.isEmpty(), columnIndex);
    st.bindText(1, value);
    QStringList out;
    std::vector<int> found;  // the records, when the result is read through them
    try {
        while (st.step()) {
            const int n = recordOf(st.columnInt(0));
            if (!textResult) {
                found.push_back(n);
                continue;
            }
            const std::string_view text = st.columnRaw(1);
            out << (text.data() ? sql::textOf(text) : QString(QLatin1String("")));
        }
    } catch (...) {
        st.reset();
        throw;
    }
    st.reset();
    // Other types read as readColumn gives them.
    for (int n : found) out << fieldOf(n, resultField).toString();
    return out;
}

QStringList RecordFile::lookupPlan(int keyField, const QString& value, bool trimmed, int resultField) const {
    checkKeyField(keyField);
    if (resultField < 0 || resultField > int(layout_.size()))
        fail(path_, QStringLiteral("there is no field %1 to read").arg(resultField));
    const int indexResult = columnIndexField(resultField);
    const bool columnIndex =
        indexResult > 0 && hasIndex(lookupIndexName(keyField - 1, trimmed, indexResult - 1));
    sql::Statement st =
        db_->prepare(QStringLiteral("EXPLAIN QUERY PLAN ") +
                     lookupQuery(resultField, keyField, trimmed, value.isEmpty(), columnIndex));
    QStringList plan;
    while (st.step()) plan << st.columnText(3);
    st.reset();
    return plan;
}

void RecordFile::copyOut(const QString& target, const Condition& condition,
                         const QStringList& fieldNames) const {
    const PickedFields pick = pickFields(layout_, fieldNames, path_);
    FileWriter writer(target, pick.layout);
    Values out(pick.fields.size());
    for (int n = 1; n <= count(); ++n) {
        if (condition && !condition(RecordView(layout_, *this, n))) continue;
        fetch(n, pick.needBytes);
        for (std::size_t k = 0; k < pick.fields.size(); ++k) out[k] = value(n, int(pick.fields[k]));
        writer.add(out, deleted_[std::size_t(n - 1)] != 0);
    }
    writer.commit();
}

}  // namespace store
