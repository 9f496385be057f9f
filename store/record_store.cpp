/*
 * Keeps each open record source in a map keyed by its clean absolute path and hands out Table
 * handles that only look at it through weak pointers. Each Table call checks that the source is
 * still held, then forwards to the RecordSource. open picks a database table for shared table
 * names in a folder whose settings name a connection, and a record file otherwise; each connection
 * string has one live connection. copyOutFrom keeps a copy from landing on an open file, and
 * applyBatches checks every batch before opening any transaction, then commits in order.
 */
#include "store/record_store.h"

#include "store/database_table.h"
#include "store/record_file.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace store {

namespace {

// Open files are known by their clean absolute path, so "data//khb.edb" and
// "data/khb.edb" are the same file.
QString fileKey(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

}  // namespace

// A view over a file reads the field from the source on demand. A view over values checks the
// range itself: with 3 values, n = 0 or n = 4 gives an invalid QVariant.
QVariant RecordView::field(int n) const {
    if (file_) return file_->fieldOf(record_, n);
    if (n < 1 || n > int(values_->size())) return QVariant();
    return (*values_)[std::size_t(n - 1)];
}

// Replaces the last extension of the file name with ".edt": for "x/khb.edb", dot is 3 and
// chopped(7 - 3) leaves "x/khb", giving "x/khb.edt". A leading dot (".cfg", dot 0) counts as no
// extension, giving ".cfg.edt". A name already ending in ".edt" gets a second one ("a.edt" gives
// "a.edt.edt"), so no file is its own companion.
QString companionPath(const QString& recordFilePath) {
    const QString name = QFileInfo(recordFilePath).fileName();
    const int dot = int(name.lastIndexOf(QLatin1Char('.')));
    const bool hasExtension = dot > 0 && !name.endsWith(QLatin1String(".edt"), Qt::CaseInsensitive);
    const QString base = hasExtension ? recordFilePath.chopped(name.size() - dot) : recordFilePath;
    return base + QStringLiteral(".edt");
}

RecordStore::RecordStore() = default;
RecordStore::~RecordStore() = default;

// --- Table handles ----------------------------------------------------------

Table::Table(RecordStore* store, const std::shared_ptr<RecordSource>& file)
    : store_(store), file_(file), raw_(file.get()), path_(file->path()) {}

RecordSource& Table::file() const {
    // The store holds the file while it is open and every store call runs to
    // its end before the next one: a file that is still there now stays for
    // the whole operation, so the handle need not hold it.
    if (!file_.expired()) return *raw_;
    // A default handle has an empty path_, which is how it is told apart from a closed file.
    throw StoreError(path_.isEmpty() ? std::string("no record file was named")
                                     : QStringLiteral("%1: the file is not open").arg(path_).toStdString());
}

int Table::count() const { return file().count(); }
int Table::fieldCount() const { return int(file().layout().size()); }

QString Table::fieldName(int n) const {
    const Layout& l = file().layout();
    return n >= 1 && n <= int(l.size()) ? l[std::size_t(n - 1)].name : QString();
}

FieldType Table::fieldType(int n) const {
    const Layout& l = file().layout();
    return n >= 1 && n <= int(l.size()) ? l[std::size_t(n - 1)].type : FieldType::Text;
}

Layout Table::layout() const { return file().layout(); }
void Table::goTo(int recordNumber) { file().goTo(recordNumber); }
void Table::skip(int n) { file().skip(n); }
int Table::position() const { return file().position(); }
QVariant Table::read(int n) const { return file().read(n); }

void Table::walk(const Visit& visit) const { file().walk(visit); }
Values Table::readAll() const { return file().readAll(); }
QStringList Table::readColumn(int n) const { return file().readColumn(n); }
bool Table::isDeleted() const { return file().isDeleted(); }
void Table::appendAll(const std::vector<Values>& records) { file().append(records); }
bool Table::applyBatch(const std::vector<RecordChange>& changes, const std::vector<Values>& appended,
                       const BatchProgress& progress) {
    // A single file goes through applyBatches, so it gets the same range checks, progress handling
    // and rollback.
    return RecordStore::applyBatches({FileBatch{*this, changes, appended}}, progress);
}
RecordKey Table::keyOf(int recordNumber) const { return file().keyOf(recordNumber); }
// Keys of 0 or below name no record, so the source is not asked; the keyed calls below follow the
// same rule.
int Table::recordOf(RecordKey key) const { return key > 0 ? file().recordOfKey(key) : 0; }
std::optional<Values> Table::readKey(RecordKey key) const {
    const int n = recordOf(key);
    if (n == 0) return std::nullopt;
    return file().recordValues(n);
}
bool Table::modifyKey(RecordKey key, const Values& values) {
    return key > 0 && file().modifyKey(key, values);
}
bool Table::removeKey(RecordKey key) { return key > 0 && file().removeKey(key); }
KeyedWrite Table::writeKeyIf(RecordKey key, const StoredCheck& accept, const Values* values, Values* before) {
    // A non-positive key is reported as Gone, the same answer as a key no record has.
    return key > 0 ? file().writeKeyIf(key, accept, values, before) : KeyedWrite::Gone;
}
void Table::modify(const Values& values) { file().modify(values); }
void Table::markDeleted() { file().markDeleted(); }
void Table::purge() { file().purge(); }
void Table::clear() { file().clear(); }
bool Table::find(const Condition& condition) { return file().find(condition); }
int Table::findEqual(int field, const QString& value, bool trimmed) {
    return file().findEqual(field, value, trimmed);
}
QStringList Table::columnWhereEqual(int resultField, int keyField, const QString& value, bool trimmed) const {
    return file().columnWhereEqual(resultField, keyField, value, trimmed);
}

void Table::copyOut(const QString& target, const Condition& condition, const QStringList& fieldNames) {
    // Goes through the store because the target may be one of its open files, which must be closed
    // for the copy and reopened after it.
    store_->copyOutFrom(&file(), target, condition, fieldNames);
}

// --- Files ------------------------------------------------------------------

Table RecordStore::open(const QString& path, const Layout& layout) {
    // Differently spelled paths to one file meet here, and an open file is returned as it is,
    // whatever layout was asked for.
    const QString key = fileKey(path);
    if (const auto it = files_.find(key); it != files_.end()) return Table(this, it->second);
    // The shared tables of a data folder whose settings name a database are
    // the database's.
    const QFileInfo info(key);
    if (isSharedTable(info.fileName())) {
        const QString conninfo = databaseConnectionOf(info.absolutePath());
        if (!conninfo.isEmpty()) {
            // The table stays in files_ under the folder path, so close and isOpen treat it like a
            // record file.
            auto table = std::make_shared<DatabaseTable>(connectionTo(conninfo), key, info.fileName());
            files_[key] = table;
            return Table(this, table);
        }
    }
    // A replacement of the file cut off by a crash is settled first.
    RecordFile::finishReplacement(key);
    // Checked after finishReplacement, so a replacement that was finished there counts as an
    // existing file. Without a layout a missing file cannot be created.
    if (!QFileInfo::exists(key)) {
        if (layout.empty())
            throw StoreError(QStringLiteral("%1: the file does not exist").arg(key).toStdString());
        RecordFile::create(key, layout);
    }
    // A file opened without a layout may come from anywhere.
    auto file = std::make_shared<RecordFile>(key, layout.empty() ? Origin::Outside : Origin::Own);
    files_[key] = file;
    return Table(this, file);
}

Table RecordStore::open(const QString& path) { return open(path, Layout{}); }

Table RecordStore::table(const QString& path) const {
    const QString key = fileKey(path);
    const auto it = files_.find(key);
    if (it == files_.end())
        throw StoreError(QStringLiteral("%1: the file is not open").arg(key).toStdString());
    // Table keeps a non-const store pointer for copyOut, so const is dropped here.
    return Table(const_cast<RecordStore*>(this), it->second);
}

// The store holds the sources and handles only watch them, so dropping the entry is what ends the
// handles. A path that is not open is no error.
void RecordStore::close(const QString& path) { files_.erase(fileKey(path)); }

void RecordStore::closeAll() { files_.clear(); }

// Only weak pointers are kept. Once every table on a connection is closed it goes away, and the
// next open connects again and runs checkDatabaseTables again.
std::shared_ptr<pg::Connection> RecordStore::connectionTo(const QString& conninfo) {
    if (const auto it = connections_.find(conninfo); it != connections_.end())
        if (auto open = it->second.lock()) return open;
    auto made = std::make_shared<pg::Connection>(conninfo);
    checkDatabaseTables(*made, true);
    connections_[conninfo] = made;
    return made;
}

bool RecordStore::usesDatabase() const {
    return std::any_of(files_.begin(), files_.end(),
                       [](const auto& f) { return dynamic_cast<DatabaseTable*>(f.second.get()) != nullptr; });
}

// Only sources that report changes are listed. A record file reports none.
std::vector<std::pair<QString, std::vector<OutsideChange>>> RecordStore::takeOutsideChanges() {
    std::vector<std::pair<QString, std::vector<OutsideChange>>> out;
    for (const auto& [path, file] : files_) {
        std::vector<OutsideChange> changes = file->takeOutsideChanges();
        if (!changes.empty()) out.emplace_back(path, std::move(changes));
    }
    return out;
}

bool RecordStore::isOpen(const QString& path) const { return files_.count(fileKey(path)) > 0; }

// --- Copy out and batches ---------------------------------------------------

void RecordStore::copyOutFrom(RecordSource* f, const QString& target, const Condition& condition,
                              const QStringList& fieldNames) {
    const QString key = fileKey(target);
    const QFileInfo info(key);
    if (isSharedTable(info.fileName()) && !databaseConnectionOf(info.absolutePath()).isEmpty())
        throw StoreError(
            QStringLiteral("%1: this table is kept in the database, not in a file").arg(key).toStdString());
    // The new pair must not take the place of another open file or of its
    // companion.
    const QStringList targetFiles = {key, companionPath(key)};
    for (const auto& [path, file] : files_) {
        // An entry at the target path other than the source is closed and reopened below. The
        // source itself as target falls through and throws, since its path is in targetFiles.
        if (path == key && file.get() != f) continue;  // replaced and reopened below
        const Layout& l = file->layout();
        // Only a layout with a Bytes field uses its companion. With "x/khb.edb" open and holding
        // bytes, the target "x/khb.dat" has the companion "x/khb.edt" and is refused.
        const bool usesCompanion =
            std::any_of(l.begin(), l.end(), [](const FieldDef& d) { return d.type == FieldType::Bytes; });
        if (targetFiles.contains(path) || (usesCompanion && targetFiles.contains(companionPath(path))))
            throw StoreError(
                QStringLiteral("%1: would overwrite the open record file %2").arg(key, path).toStdString());
    }
    // The target is replaced on disk, so a connection to the older one must go.
    const auto old = files_.find(key);
    const bool wasOpen = old != files_.end();
    if (wasOpen) files_.erase(old);
    // Puts a fresh RecordFile under the key. Handles whose weak pointers watched the erased source
    // stay broken.
    const auto reopen = [&] {
        if (wasOpen) files_[key] = std::make_shared<RecordFile>(key);
    };
    try {
        f->copyOut(key, condition, fieldNames);
    } catch (const StoreError&) {
        // If reopening fails too, the copy's own error is the one rethrown.
        try {
            reopen();
        } catch (const StoreError&) {
            // The older target went with the failed copy; it stays closed.
        }
        throw;
    }
    reopen();
}

bool RecordStore::applyBatches(const std::vector<FileBatch>& batches, const BatchProgress& progress) {
    std::vector<RecordSource*> files;
    int total = 0;
    // Every check runs before any transaction begins, so a file given twice or a record out of
    // range throws with nothing written. Twice is judged by the source's address, so two handles
    // on one file count as the same file.
    for (const FileBatch& b : batches) {
        RecordSource& f = b.table.file();
        if (std::find(files.begin(), files.end(), &f) != files.end())
            throw StoreError(QStringLiteral("%1: given twice in one batch").arg(f.path()).toStdString());
        for (const RecordChange& c : b.changes)
            if (c.record < 1 || c.record > f.count())
                throw StoreError(QStringLiteral("%1: record %2 is not in the file; nothing was changed")
                                     .arg(f.path())
                                     .arg(c.record)
                                     .toStdString());
        files.push_back(&f);
        total += int(b.changes.size() + b.appended.size());
    }
    constexpr int kProgressStep = 256;
    int done = 0;
    // progress is asked only on every 256th record, counted across all batches. With 600 records
    // in all it is asked at 256 and 512, then once more below with (600, 600).
    const auto proceed = [&] {
        ++done;
        return !progress || done % kProgressStep != 0 || progress(done, total);
    };
    std::vector<RecordSource*> open;  // files whose batch transaction is open
    const auto rollBack = [&] {
        for (RecordSource* f : open) f->rollbackBatch();
        open.clear();
    };
    try {
        for (std::size_t i = 0; i < batches.size(); ++i) {
            // An empty batch opens no transaction.
            if (batches[i].changes.empty() && batches[i].appended.empty()) continue;
            files[i]->beginBatch();
            open.push_back(files[i]);
            // A false here means proceed answered false. Every transaction opened so far, this one
            // included, is rolled back.
            if (!files[i]->writeBatch(batches[i].changes, batches[i].appended, proceed)) {
                rollBack();
                return false;
            }
        }
        // A last ask before any commit, so a refusal at the end still changes no file.
        if (progress && !progress(total, total)) {
            rollBack();
            return false;
        }
        // Each source is taken off the list only after its commit. A throw from a later commit
        // then rolls back only those not yet committed.
        while (!open.empty()) {
            open.front()->commitBatch();
            open.erase(open.begin());
        }
    } catch (...) {
        rollBack();
        throw;
    }
    return true;
}

}  // namespace store
