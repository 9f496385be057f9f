#include "store/record_file.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <filesystem>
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

// Records read in one query during a walk in record order, and how many
// bytes of byte arrays are read ahead at most.
constexpr int kBatchSize = 128;
constexpr qsizetype kBytesBudget = 16 * 1024 * 1024;

[[noreturn]] void fail(const QString& path, const QString& what) {
    throw StoreError(QStringLiteral("%1: %2").arg(path, what).toStdString());
}

QString typeName(FieldType type) {
    switch (type) {
    case FieldType::Text: return QStringLiteral("text");
    case FieldType::Bytes: return QStringLiteral("bytes");
    case FieldType::Logical: return QStringLiteral("logical");
    case FieldType::DateTime: return QStringLiteral("datetime");
    }
    return QString();
}

std::optional<FieldType> typeFromName(const QString& name) {
    for (FieldType t : {FieldType::Text, FieldType::Bytes, FieldType::Logical, FieldType::DateTime})
        if (typeName(t) == name) return t;
    return std::nullopt;
}

QVariant emptyValue(FieldType type) {
    switch (type) {
    case FieldType::Text: return QString(QLatin1String(""));
    case FieldType::Bytes: return QByteArray();
    case FieldType::Logical: return false;
    case FieldType::DateTime: return QDateTime();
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
    case FieldType::Text: s.bindText(i, value.toString()); break;
    case FieldType::Bytes:
        s.bindBlob(i, value.typeId() == QMetaType::QString ? value.toString().toUtf8()
                                                           : value.toByteArray());
        break;
    case FieldType::Logical: s.bindInt(i, value.toBool() ? 1 : 0); break;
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
void bindFields(sql::Statement& s, int first, const std::vector<int>& fields,
                const Layout& layout, const Values& values) {
    for (std::size_t k = 0; k < fields.size(); ++k) {
        const auto f = std::size_t(fields[k]);
        const FieldType type = layout[f].type;
        bindValue(s, first + int(k), f < values.size() ? values[f] : emptyValue(type), type);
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

QString lookupIndexName(int fieldIndex, bool trimmed) {
    return QStringLiteral("dv_lookup_") + column(fieldIndex) + (trimmed ? QStringLiteral("_trim") : QString());
}

// What a lookup gives: the first record from a rid on (?2), the rid of every
// record found, or the rid and one column of the record file of each.
enum class Lookup { First, Records, Column };

// The SQL of a lookup, ?1 being the value. An empty value also finds a field
// that holds no text at all (NULL), which reads as empty.
QString lookupSql(Lookup kind, int keyFieldIndex, bool trimmed, bool emptyValue, int resultFieldIndex = 0) {
    const QString key = lookupKey(keyFieldIndex, trimmed);
    const QString where = emptyValue ? QStringLiteral("(%1 = ?1 OR %1 IS NULL)").arg(key)
                                     : QStringLiteral("%1 = ?1").arg(key);
    switch (kind) {
    case Lookup::First:
        return QStringLiteral("SELECT rid FROM main.records WHERE %1 AND rid >= ?2 ORDER BY rid LIMIT 1")
            .arg(where);
    case Lookup::Records:
        return QStringLiteral("SELECT rid FROM main.records WHERE %1 ORDER BY rid").arg(where);
    case Lookup::Column:
        break;
    }
    return QStringLiteral("SELECT rid, %1 FROM main.records WHERE %2 ORDER BY rid")
        .arg(column(resultFieldIndex), where);
}

void removeFile(const QString& path) {
    if (QFile::exists(path) && !QFile::remove(path)) fail(path, QStringLiteral("cannot remove the file"));
}

void renameFile(const QString& from, const QString& to) {
    std::error_code ec;
    std::filesystem::rename(QFile::encodeName(from).toStdString(), QFile::encodeName(to).toStdString(), ec);
    if (ec) fail(to, QStringLiteral("cannot write the file: %1").arg(QString::fromStdString(ec.message())));
}

// Makes renames and removals in the folder durable.
void syncFolder(const QString& filePath) {
#ifdef Q_OS_UNIX
    const QByteArray dir = QFile::encodeName(QFileInfo(filePath).absolutePath());
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    Q_UNUSED(filePath);
#endif
}

QString journalOf(const QString& path) { return path + QStringLiteral("-journal"); }

// Builds a new record file under temporary names beside the target and, on
// commit, moves it into place, replacing an older pair. Until then the target
// is untouched; an abandoned writer removes its temporary files.
class FileWriter {
public:
    FileWriter(const QString& target, const Layout& layout)
        : target_(target), layout_(layout), columns_(layout),
          tempMain_(target + QStringLiteral(".dvtmp")),
          tempBytes_(companionPath(target) + QStringLiteral(".dvtmp")) {
        if (layout.empty()) fail(target, QStringLiteral("a record file needs at least one field"));
        removeTemporaries();
        try {
            start();
        } catch (...) {
            discard();
            throw;
        }
    }

    ~FileWriter() {
        if (!committed_) discard();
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

    void commit() {
        db_->exec("COMMIT");
        insertRow_ = {};
        putBytes_ = {};
        db_.reset();
        const QString companion = companionPath(target_);
        // The older record file goes first: a break after this leaves no
        // record file rather than an older one beside a newer companion. Its
        // journal goes next, and always before a new file takes the name, so
        // that SQLite never plays an older file's journal into a newer file.
        removeFile(target_);
        removeFile(journalOf(target_));
        removeFile(journalOf(companion));
        if (columns_.bytes.empty())
            removeFile(companion);
        else
            renameFile(tempBytes_, companion);
        renameFile(tempMain_, target_);
        committed_ = true;
        syncFolder(target_);
    }

private:
    void start() {
        db_ = std::make_unique<sql::Database>(tempMain_, sql::Database::Mode::Create);
        // The files are not in place until commit, so they need no journal;
        // a full sync still puts them on disk before they are moved there.
        db_->exec("PRAGMA main.journal_mode=OFF; PRAGMA main.synchronous=FULL; "
                  "PRAGMA main.auto_vacuum=FULL");
        if (!columns_.bytes.empty()) {
            db_->attach(tempBytes_, "edt");
            db_->exec("PRAGMA edt.journal_mode=OFF; PRAGMA edt.synchronous=FULL; "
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
        for (const QString& p : temporaries()) QFile::remove(p);
    }

    void removeTemporaries() {
        for (const QString& p : temporaries()) removeFile(p);
    }

    QStringList temporaries() const {
        return {tempMain_, tempBytes_, journalOf(tempMain_), journalOf(tempBytes_)};
    }

    void createSchema() {
        const QString pair = QString::number(QRandomGenerator::global()->generate64(), 16);
        db_->exec(QStringLiteral("PRAGMA main.application_id=%1; PRAGMA main.user_version=%2")
                      .arg(kRecordFileId).arg(kFormatVersion).toUtf8().constData());
        db_->exec("CREATE TABLE main.dv_file(key TEXT PRIMARY KEY, value TEXT NOT NULL);"
                  "CREATE TABLE main.dv_fields(no INTEGER PRIMARY KEY, name TEXT NOT NULL, "
                  "type TEXT NOT NULL)");
        sql::Statement setPair = db_->prepare(QStringLiteral("INSERT INTO main.dv_file VALUES('pair', ?1)"));
        setPair.bindText(1, pair);
        setPair.run();
        sql::Statement addField = db_->prepare(QStringLiteral("INSERT INTO main.dv_fields VALUES(?1, ?2, ?3)"));
        for (std::size_t i = 0; i < layout_.size(); ++i) {
            addField.bindInt(1, (long long)(i) + 1);
            addField.bindText(2, layout_[i].name);
            addField.bindText(3, typeName(layout_[i].type));
            addField.run();
        }
        QString records = QStringLiteral(
            "CREATE TABLE main.records(rid INTEGER PRIMARY KEY, deleted INTEGER NOT NULL DEFAULT 0");
        for (int f : columns_.main)
            records += QStringLiteral(", %1 %2").arg(
                column(f), layout_[std::size_t(f)].type == FieldType::Logical ? QStringLiteral("INTEGER")
                                                                               : QStringLiteral("TEXT"));
        db_->exec((records + QLatin1String(")")).toUtf8().constData());
        if (columns_.bytes.empty()) return;
        db_->exec(QStringLiteral("PRAGMA edt.application_id=%1; PRAGMA edt.user_version=%2")
                      .arg(kCompanionFileId).arg(kFormatVersion).toUtf8().constData());
        db_->exec("CREATE TABLE edt.dv_file(key TEXT PRIMARY KEY, value TEXT NOT NULL)");
        sql::Statement setBytesPair =
            db_->prepare(QStringLiteral("INSERT INTO edt.dv_file VALUES('pair', ?1)"));
        setBytesPair.bindText(1, pair);
        setBytesPair.run();
        QString blobs = QStringLiteral("CREATE TABLE edt.blobs(rid INTEGER PRIMARY KEY");
        for (int f : columns_.bytes) blobs += QStringLiteral(", %1 BLOB").arg(column(f));
        db_->exec((blobs + QLatin1String(")")).toUtf8().constData());
    }

    QString target_;
    const Layout& layout_;
    Columns columns_;
    QString tempMain_;
    QString tempBytes_;
    std::unique_ptr<sql::Database> db_;
    sql::Statement insertRow_;
    sql::Statement putBytes_;
    long long rid_ = 0;
    bool committed_ = false;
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

// Opens path with the given mode and checks that it is a record file (and,
// when the layout has byte arrays, that its companion belongs to it). Reads
// only; fills layout.
std::unique_ptr<sql::Database> connect(const QString& path, sql::Database::Mode mode, Layout& layout) {
    auto db = std::make_unique<sql::Database>(path, mode);
    if (db->queryInt(QStringLiteral("PRAGMA main.application_id")) != kRecordFileId)
        fail(path, QStringLiteral("not a record file"));
    const long long version = db->queryInt(QStringLiteral("PRAGMA main.user_version"));
    if (version != kFormatVersion)
        fail(path, QStringLiteral("record file of an unknown format version %1").arg(version));

    layout.clear();
    sql::Statement fields = db->prepare(QStringLiteral("SELECT no, name, type FROM main.dv_fields ORDER BY no"));
    while (fields.step()) {
        const std::optional<FieldType> type = typeFromName(fields.columnText(2));
        if (fields.columnInt(0) != (long long)(layout.size()) + 1 || !type)
            fail(path, QStringLiteral("the field list of the file is damaged"));
        layout.push_back({fields.columnText(1), *type});
    }
    fields.reset();
    if (layout.empty()) fail(path, QStringLiteral("the field list of the file is damaged"));

    const bool hasBytes = std::any_of(layout.begin(), layout.end(),
                                      [](const FieldDef& f) { return f.type == FieldType::Bytes; });
    if (!hasBytes) return db;
    const QString companion = companionPath(path);
    if (!QFileInfo(companion).isFile())
        fail(companion, QStringLiteral("the companion file of %1 is missing").arg(path));
    const QString pair = db->queryText(QStringLiteral("SELECT value FROM main.dv_file WHERE key = 'pair'"));
    try {
        db->attach(companion, "edt");
        if (db->queryInt(QStringLiteral("PRAGMA edt.application_id")) == kCompanionFileId &&
            db->queryText(QStringLiteral("SELECT value FROM edt.dv_file WHERE key = 'pair'")) == pair)
            return db;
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

RecordFile::RecordFile(const QString& path) : path_(path) {
    const QFileInfo info(path);
    if (!info.exists()) fail(path, QStringLiteral("the file does not exist"));
    if (!info.isFile()) fail(path, QStringLiteral("not a record file"));
    // Check read-only first, so nothing is written to a file that is not
    // ours. A file left in the middle of a change needs a read-write
    // connection, which rolls the change back before reading.
    try {
        connect(path, sql::Database::Mode::ReadOnly, layout_);
    } catch (const sql::RecoveryNeeded&) {
    }
    db_ = connect(path, sql::Database::Mode::ReadWrite, layout_);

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
    if (!mainFields_.empty()) {
        QStringList sets;
        for (std::size_t k = 0; k < mainFields_.size(); ++k)
            sets << QStringLiteral("%1 = ?%2").arg(column(mainFields_[k])).arg(k + 2);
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
}

RecordFile::~RecordFile() = default;

void RecordFile::create(const QString& path, const Layout& layout) {
    FileWriter writer(path, layout);
    writer.commit();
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
    // Reading on from the end of the last batch is a walk: read ahead.
    // Anything else reads just the one record.
    const bool walking = batch_.first > 0 && recordNumber == batch_.end();
    const int wanted = walking ? std::min(kBatchSize, count() - recordNumber + 1) : 1;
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
    std::size_t k = from;   // the record the next row may belong to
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
    const QString text = QString::fromUtf8(batch_.chars.data() + cell.value, cell.size);
    if (type == FieldType::Text) return text;
    return QDateTime::fromString(text, Qt::ISODateWithMs);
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
    sql::Statement st = db_->prepare(
        QStringLiteral("SELECT rid, %1 FROM main.records ORDER BY rid").arg(column(field - 1)));
    out.reserve(count());
    std::size_t n = 0;
    while (st.step()) {
        if (n >= rowids_.size() || st.columnInt(0) != rowids_[n])
            fail(path_, QStringLiteral("the file was changed by another program"));
        const std::string_view text = st.columnRaw(1);
        out << (text.data() ? QString::fromUtf8(text.data(), qsizetype(text.size())) : QString(QLatin1String("")));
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

bool RecordFile::isDeleted() const {
    return pos_ > 0 && deleted_[std::size_t(pos_ - 1)] != 0;
}

// --- Changes ----------------------------------------------------------------------

void RecordFile::append(const std::vector<Values>& records) {
    if (records.empty()) return;
    invalidate();
    long long rid = rowids_.empty() ? 0 : rowids_.back();
    {
        Transaction tx(*db_);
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
    for (long long r = rid - (long long)(records.size()) + 1; r <= rid; ++r) {
        rowids_.push_back(r);
        deleted_.push_back(0);
    }
    pos_ = count();
}

void RecordFile::modify(const Values& values) {
    if (pos_ == 0) return;
    invalidate();
    const long long rid = rowids_[std::size_t(pos_ - 1)];
    Transaction tx(*db_);
    if (!mainFields_.empty()) {
        updateRow_.bindInt(1, rid);
        bindFields(updateRow_, 2, mainFields_, layout_, values);
        updateRow_.run();
    }
    if (!byteFields_.empty()) {
        putBytes_.bindInt(1, rid);
        bindFields(putBytes_, 2, byteFields_, layout_, values);
        putBytes_.run();
    }
    tx.commit();
}

void RecordFile::markDeleted() {
    if (pos_ == 0 || deleted_[std::size_t(pos_ - 1)]) return;
    invalidate();
    Transaction tx(*db_);
    markRow_.bindInt(1, rowids_[std::size_t(pos_ - 1)]);
    markRow_.run();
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

void RecordFile::ensureLookupIndex(int field, bool trimmed) {
    const std::pair<int, bool> key(field, trimmed);
    if (lookupIndexes_.count(key)) return;
    const QString name = lookupIndexName(field - 1, trimmed);
    sql::Statement exists =
        db_->prepare(QStringLiteral("SELECT count(*) FROM main.sqlite_master WHERE type = 'index' AND name = ?1"));
    exists.bindText(1, name);
    const bool present = exists.step() && exists.columnInt(0) > 0;
    exists.reset();
    if (present || db_->isReadOnly()) {
        // A file that cannot be written is searched without the index.
        lookupIndexes_.insert(key);
        return;
    }
    // A lookup does not wait for another program's change to end: it
    // searches without the index this time and tries again the next.
    if (!db_->tryBeginWrite()) return;
    try {
        db_->exec(QStringLiteral("CREATE INDEX IF NOT EXISTS main.%1 ON records(%2)")
                      .arg(name, lookupKey(field - 1, trimmed))
                      .toUtf8()
                      .constData());
        db_->exec("COMMIT");
    } catch (const StoreError&) {
        // No room for it, or the like: the lookups search without it while
        // the file stays open. A damaged file shows in the search itself.
        try {
            db_->exec("ROLLBACK");
        } catch (const StoreError&) {
            // The failed statement already ended the transaction.
        }
    }
    lookupIndexes_.insert(key);
}

QString RecordFile::lookupQuery(int resultField, int keyField, bool trimmed, bool emptyValue) const {
    if (resultField == 0) return lookupSql(Lookup::First, keyField - 1, trimmed, emptyValue);
    if (layout_[std::size_t(resultField - 1)].type == FieldType::Text)
        return lookupSql(Lookup::Column, keyField - 1, trimmed, emptyValue, resultField - 1);
    return lookupSql(Lookup::Records, keyField - 1, trimmed, emptyValue);
}

sql::Statement& RecordFile::lookupStatement(int resultField, int keyField, bool trimmed, bool emptyValue) {
    const auto key = std::make_tuple(resultField, keyField, trimmed, emptyValue);
    if (const auto it = lookups_.find(key); it != lookups_.end()) return it->second;
    sql::Statement st = db_->prepare(lookupQuery(resultField, keyField, trimmed, emptyValue));
    return lookups_.emplace(key, std::move(st)).first->second;
}

int RecordFile::recordOf(long long rid) const {
    const auto it = std::lower_bound(rowids_.begin(), rowids_.end(), rid);
    if (it == rowids_.end() || *it != rid) fail(path_, QStringLiteral("the file was changed by another program"));
    return int(it - rowids_.begin()) + 1;
}

int RecordFile::findEqual(int field, const QString& value, bool trimmed) {
    checkKeyField(field);
    if (pos_ == 0) return 0;
    ensureLookupIndex(field, trimmed);
    sql::Statement& st = lookupStatement(0, field, trimmed, value.isEmpty());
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
    ensureLookupIndex(keyField, trimmed);
    const bool textResult = layout_[std::size_t(resultField - 1)].type == FieldType::Text;
    sql::Statement& st = lookupStatement(resultField, keyField, trimmed, value.isEmpty());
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
            out << (text.data() ? QString::fromUtf8(text.data(), qsizetype(text.size()))
                                : QString(QLatin1String("")));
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
    sql::Statement st = db_->prepare(QStringLiteral("EXPLAIN QUERY PLAN ") +
                                     lookupQuery(resultField, keyField, trimmed, value.isEmpty()));
    QStringList plan;
    while (st.step()) plan << st.columnText(3);
    st.reset();
    return plan;
}

void RecordFile::copyOut(const QString& target, const Condition& condition,
                         const QStringList& fieldNames) const {
    std::vector<std::size_t> picked;
    Layout targetLayout;
    if (fieldNames.isEmpty()) {
        for (std::size_t i = 0; i < layout_.size(); ++i) picked.push_back(i);
    } else {
        for (const QString& name : fieldNames) {
            const auto it = std::find_if(layout_.begin(), layout_.end(),
                                         [&](const FieldDef& f) { return f.name == name; });
            if (it == layout_.end()) fail(path_, QStringLiteral("no field named \"%1\"").arg(name));
            picked.push_back(std::size_t(it - layout_.begin()));
        }
    }
    bool needBytes = false;
    for (std::size_t i : picked) {
        targetLayout.push_back(layout_[i]);
        needBytes = needBytes || layout_[i].type == FieldType::Bytes;
    }

    FileWriter writer(target, targetLayout);
    Values out(picked.size());
    for (int n = 1; n <= count(); ++n) {
        if (condition && !condition(RecordView(layout_, *this, n))) continue;
        fetch(n, needBytes);
        for (std::size_t k = 0; k < picked.size(); ++k) out[k] = value(n, int(picked[k]));
        writer.add(out, deleted_[std::size_t(n - 1)] != 0);
    }
    writer.commit();
}

}  // namespace store
