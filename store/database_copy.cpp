/*
 * Moves the four shared tables between record files and a database, and reads and writes the
 * shared key-value entries kept beside them. Each side is opened as a RecordSource: a RecordFile
 * for a folder, or a DatabaseTable read inside a snapshot transaction for a database. Sources are
 * listed in kShared order, so index i means the same table in every vector. eachChunk walks a
 * source in chunks of kChunk records, and writeFiles or writeTables take the chunks into file
 * writers or keyed inserts. Database writes run between begin and commit, with rollback and
 * rethrow on any exception.
 */
#include "store/database_copy.h"

#include "platform/core/folder.h"
#include "store/database_connection.h"
#include "store/database_table.h"
#include "store/record_file.h"
#include "store/tables.h"

#include <QDir>
#include <QFileInfo>

#include <memory>

namespace store {

namespace {

// This order is shared by sources, writers and counts; a caller's vector of sources must follow
// it.
constexpr const char* kShared[] = {kCustomerFile, kRegionFile, kUserFile, kPersonFile};
// Records moved per statement or per read.
constexpr int kChunk = 500;

[[noreturn]] void fail(const QString& where, const QString& what) {
    throw StoreError(QStringLiteral("%1: %2").arg(where, what).toStdString());
}

QString fileIn(const QString& folder, const char* fileName) {
    return QDir(folder).filePath(QLatin1String(fileName));
}

// makeTables goes to checkDatabaseTables: targets and value writers pass true, readers that only
// take a snapshot pass false.
std::shared_ptr<pg::Connection> connect(const QString& conninfo, bool makeTables) {
    auto db = std::make_shared<pg::Connection>(conninfo);
    checkDatabaseTables(*db, makeTables);
    return db;
}

// The record file of a folder side; null for a missing file.
std::unique_ptr<RecordSource> openFile(const QString& folder, const char* fileName) {
    const QString path = fileIn(folder, fileName);
    if (!QFileInfo::exists(path)) return nullptr;
    auto file = std::make_unique<RecordFile>(path);
    // The layout lookup is dereferenced unchecked, so every name in kShared needs one. A file
    // whose layout differs is refused rather than read field by field.
    if (file->layout() != *layoutForFile(QLatin1String(fileName)))
        fail(path, QStringLiteral("the field list is not the one of this table"));
    return file;
}

// Hands every record of source, in record order and chunk by chunk, to take.
template <typename Take>
void eachChunk(const RecordSource* source, Take take) {
    // A null source, from a missing file or a table not chosen, hands over no chunk, so its table
    // is written with no records.
    if (!source) return;
    std::vector<Values> values;
    std::vector<std::pair<long long, bool>> keys;
    // The cursor is the only way to a record's mark.
    auto* walk = const_cast<RecordSource*>(source);
    // The caller's cursor position is kept and restored, because the walk moves the shared cursor.
    const int kept = walk->position();
    // Records are numbered from 1 to count. With no records the loop never runs and take is never
    // called.
    for (int n = 1; n <= source->count(); ++n) {
        walk->goTo(n);
        values.push_back(source->recordValues(n));
        // isDeleted reads the mark at the cursor, which is why goTo(n) comes first.
        keys.emplace_back(source->keyOf(n), source->isDeleted());
        // A chunk goes out when full or at the last record. Example: 1200 records give chunks of
        // 500, 500 and 200.
        if (int(values.size()) == kChunk || n == source->count()) {
            take(values, keys);
            values.clear();
            keys.clear();
        }
    }
    walk->goTo(kept);
}

// Writes the tables into record files of folder: each file is written beside
// its place and all are put in place once every one is complete.
std::vector<TableCount> writeFiles(const QString& folder, const std::vector<const RecordSource*>& sources) {
    // Writers stay alive until every table is filled. commit is reached only when no table threw,
    // so the files go in place together or not at all.
    std::vector<std::unique_ptr<RecordFileWriter>> writers;
    std::vector<TableCount> counts;
    for (std::size_t i = 0; i < std::size(kShared); ++i) {
        auto writer = std::make_unique<RecordFileWriter>(fileIn(folder, kShared[i]),
                                                         *layoutForFile(QLatin1String(kShared[i])));
        int records = 0;
        eachChunk(sources[i], [&](const std::vector<Values>& values,
                                  const std::vector<std::pair<long long, bool>>& keys) {
            // A file takes only the delete mark; the key in first is not written here.
            for (std::size_t k = 0; k < values.size(); ++k) writer->add(values[k], keys[k].second);
            records += int(values.size());
        });
        writers.push_back(std::move(writer));
        counts.push_back({QLatin1String(kShared[i]), records});
    }
    for (auto& w : writers) w->commit();
    return counts;
}

// Writes the tables into the database, within its open transaction.
std::vector<TableCount> writeTables(const std::shared_ptr<pg::Connection>& db, const QString& folderForPaths,
                                    const std::vector<const RecordSource*>& sources) {
    std::vector<TableCount> counts;
    for (std::size_t i = 0; i < std::size(kShared); ++i) {
        // folderForPaths only gives the table a file path; its records go into the database.
        DatabaseTable target(db, fileIn(folderForPaths, kShared[i]), QLatin1String(kShared[i]));
        int records = 0;
        eachChunk(sources[i], [&](const std::vector<Values>& values,
                                  const std::vector<std::pair<long long, bool>>& keys) {
            target.insertKeyed(values, keys);
            records += int(values.size());
        });
        counts.push_back({QLatin1String(kShared[i]), records});
    }
    return counts;
}

}  // namespace

bool isConnectionString(const QString& side) { return pg::looksLikeConnection(side); }

std::vector<TableCount> copySharedTables(const QString& from, const QString& to) {
    const bool fromDb = isConnectionString(from);
    const bool toDb = isConnectionString(to);
    // A side that is neither a connection text nor an existing folder is refused before any
    // connection is made.
    if (!fromDb && !QFileInfo(from).isDir()) fail(from, QStringLiteral("no such folder"));
    if (!toDb && !QFileInfo(to).isDir()) fail(to, QStringLiteral("no such folder"));

    std::shared_ptr<pg::Connection> source;
    std::vector<std::unique_ptr<RecordSource>> tables;
    if (fromDb) {
        source = connect(from, false);
        // One snapshot makes the four tables read as a single state while desks keep writing.
        source->beginSnapshot();
        for (const char* f : kShared)
            tables.push_back(
                std::make_unique<DatabaseTable>(source, fileIn(QStringLiteral("."), f), QLatin1String(f)));
    } else {
        for (const char* f : kShared) tables.push_back(openFile(from, f));
    }
    std::vector<const RecordSource*> sources;
    for (const auto& t : tables) sources.push_back(t.get());

    std::vector<TableCount> counts;
    if (toDb) {
        const auto target = connect(to, true);
        // The two connection texts are compared exactly as given.
        if (fromDb && source->conninfo() == target->conninfo())
            fail(target->label(), QStringLiteral("the source and the target are the same database"));
        target->begin();
        try {
            // No desk writes while the copy runs; a table with records refuses it.
            for (const char* f : kShared) {
                const QString table = databaseTableOf(QLatin1String(f));
                // EXCLUSIVE mode still lets others read but blocks their writes until this
                // transaction ends. Every table is locked and checked before any is written, so a
                // refusal copies nothing.
                target->exec(QStringLiteral("LOCK TABLE %1 IN EXCLUSIVE MODE").arg(table));
                if (target->exec(QStringLiteral("SELECT EXISTS (SELECT 1 FROM %1)").arg(table)).boolean(0, 0))
                    fail(target->label(),
                         QStringLiteral("the table %1 holds records already; nothing was copied").arg(table));
            }
            counts = writeTables(target, to, sources);
            target->commit();
        } catch (...) {
            target->rollback();
            throw;
        }
    } else {
        for (const char* f : kShared) {
            // A missing target file, or one with no records, is accepted and replaced.
            const auto existing = openFile(to, f);
            if (existing && existing->count() > 0)
                fail(fileIn(to, f), QStringLiteral("the file holds records already; nothing was copied"));
        }
        counts = writeFiles(to, sources);
    }
    // Nothing was written through the source, so rollback simply ends its read-only snapshot.
    if (source) source->rollback();  // ends the snapshot
    return counts;
}

// Unlike copySharedTables, this does not check whether the folder's files already hold records;
// they are replaced.
std::vector<TableCount> writeDatabaseSnapshot(const QString& conninfo, const QString& folder) {
    const auto db = connect(conninfo, false);
    db->beginSnapshot();
    std::vector<std::unique_ptr<RecordSource>> tables;
    std::vector<const RecordSource*> sources;
    for (const char* f : kShared) {
        tables.push_back(std::make_unique<DatabaseTable>(db, fileIn(folder, f), QLatin1String(f)));
        sources.push_back(tables.back().get());
    }
    std::vector<TableCount> counts = writeFiles(folder, sources);
    db->rollback();
    return counts;
}

namespace {
// Declared here so the functions below can call them before their definitions further down.
QString likePrefix(const QString& prefix);
void writeValues(const std::shared_ptr<pg::Connection>& db, const std::map<QString, QString>& values);
}  // namespace

std::vector<TableCount> replaceDatabaseTables(const QString& conninfo, const QString& folder,
                                              const QStringList& fileNames,
                                              const SharedValuesChange& values) {
    // An empty list chooses every shared table.
    const auto chosen = [&](const char* f) {
        return fileNames.isEmpty() || fileNames.contains(QLatin1String(f));
    };
    std::vector<std::unique_ptr<RecordSource>> tables;
    std::vector<const RecordSource*> sources;
    for (const char* f : kShared) {
        // A table not chosen gets a null source and is not truncated: its rows stay, and its count
        // comes back as 0.
        tables.push_back(chosen(f) ? openFile(folder, f) : nullptr);
        sources.push_back(tables.back().get());
    }
    const auto db = connect(conninfo, true);
    db->begin();
    std::vector<TableCount> counts;
    try {
        for (const char* f : kShared) {
            if (!chosen(f)) continue;
            const QString table = databaseTableOf(QLatin1String(f));
            // ACCESS EXCLUSIVE blocks reads too, so no desk sees a table half refilled.
            db->exec(QStringLiteral("LOCK TABLE %1 IN ACCESS EXCLUSIVE MODE").arg(table));
            // TRUNCATE tells every desk to read the table again.
            db->exec(QStringLiteral("TRUNCATE %1").arg(table));
        }
        // Tables not chosen get no records (their sources are null).
        counts = writeTables(db, folder, sources);
        // The removal runs before the writes, so a key both removed and written ends with its new
        // value.
        if (!values.removePrefix.isEmpty())
            db->exec(QStringLiteral("DELETE FROM dv_database WHERE key LIKE $1"),
                     {pg::Param::text(likePrefix(values.removePrefix))});
        writeValues(db, values.values);
        db->commit();
    } catch (...) {
        db->rollback();
        throw;
    }
    // Runs only once the commit has succeeded.
    platform::durableStep(QStringLiteral("database commit"));
    return counts;
}

namespace {
// Writes shared values inside the caller's transaction.
void writeValues(const std::shared_ptr<pg::Connection>& db, const std::map<QString, QString>& values) {
    for (const auto& [key, value] : values) {
        // A key without '/' is refused partway; values already written are undone by the caller's
        // rollback.
        if (!key.contains(QLatin1Char('/')))
            fail(db->label(), QStringLiteral("\"%1\" is not a shared value").arg(key));
        // An existing key takes the new value instead of failing on the unique key.
        db->exec(QStringLiteral("INSERT INTO dv_database VALUES ($1, $2) "
                                "ON CONFLICT (key) DO UPDATE SET value = excluded.value"),
                 {pg::Param::text(key), pg::Param::text(value)});
    }
}

// The program's own keys in dv_database are plain words; shared values
// carry a "/" and never meet them.
QString likePrefix(const QString& prefix) {
    // Backslash is escaped first so the backslashes added for % and _ are not doubled. Example:
    // "jbxx/a_b" gives "jbxx/a\_b%"; backslash is LIKE's default escape character.
    QString escaped = prefix;
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
        .replace(QLatin1Char('%'), QLatin1String("\\%"))
        .replace(QLatin1Char('_'), QLatin1String("\\_"));
    return escaped + QLatin1Char('%');
}
}  // namespace

// Here the prefix is not checked for '/'; an empty prefix becomes "%" and matches every key.
std::map<QString, QString> readDatabaseValues(const QString& conninfo, const QString& prefix) {
    const auto db = connect(conninfo, true);
    const pg::Result r =
        db->exec(QStringLiteral("SELECT key, value FROM dv_database WHERE key LIKE $1 ORDER BY key"),
                 {pg::Param::text(likePrefix(prefix))});
    std::map<QString, QString> out;
    for (int i = 0; i < r.rows(); ++i) out[r.text(i, 0)] = r.text(i, 1);
    return out;
}

void writeDatabaseValues(const QString& conninfo, const std::map<QString, QString>& values) {
    const auto db = connect(conninfo, true);
    db->begin();
    try {
        writeValues(db, values);
        db->commit();
    } catch (...) {
        db->rollback();
        throw;
    }
}

// A single DELETE outside any transaction, so it commits on its own.
void removeDatabaseValues(const QString& conninfo, const QString& prefix) {
    const auto db = connect(conninfo, true);
    if (!prefix.contains(QLatin1Char('/')))
        fail(db->label(), QStringLiteral("not a prefix of shared values"));
    db->exec(QStringLiteral("DELETE FROM dv_database WHERE key LIKE $1"),
             {pg::Param::text(likePrefix(prefix))});
}

void changeDatabaseValues(const QString& conninfo, const SharedValuesChange& change) {
    if (!change.removePrefix.isEmpty() && !change.removePrefix.contains(QLatin1Char('/')))
        fail(conninfo, QStringLiteral("not a prefix of shared values"));
    const auto db = connect(conninfo, true);
    db->begin();
    try {
        if (!change.removePrefix.isEmpty())
            db->exec(QStringLiteral("DELETE FROM dv_database WHERE key LIKE $1"),
                     {pg::Param::text(likePrefix(change.removePrefix))});
        writeValues(db, change.values);
        db->commit();
    } catch (...) {
        db->rollback();
        throw;
    }
    platform::durableStep(QStringLiteral("database commit"));
}

// Counts are read statement by statement, not from one snapshot. The import table has its columns
// checked but is not counted.
std::vector<TableCount> checkDatabase(const QString& conninfo) {
    const auto db = connect(conninfo, false);
    // Every table as the program made it, before a record is counted.
    for (const char* f : {kCustomerFile, kRegionFile, kUserFile, kPersonFile, kImportFile})
        checkTableColumns(*db, databaseTableOf(QLatin1String(f)), databaseColumnsOf(QLatin1String(f)));
    std::vector<TableCount> counts;
    for (const char* f : kShared) {
        const QString table = databaseTableOf(QLatin1String(f));
        const pg::Result r = db->exec(QStringLiteral("SELECT count(*)::bigint FROM %1").arg(table));
        // The bigint count is narrowed to int for TableCount.
        counts.push_back({QLatin1String(f), int(r.bigint(0, 0))});
    }
    return counts;
}

}  // namespace store
