#include "store/record_store.h"

#include "store/record_file.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace store {

namespace {

// Open files are known by their clean absolute path, so "data//khb.edb" and
// "data/khb.edb" are the same file.
QString fileKey(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

}  // namespace

QVariant RecordView::field(int n) const {
    if (file_) return file_->fieldOf(record_, n);
    if (n < 1 || n > int(values_->size())) return QVariant();
    return (*values_)[std::size_t(n - 1)];
}

QString companionPath(const QString& recordFilePath) {
    const QString name = QFileInfo(recordFilePath).fileName();
    const int dot = int(name.lastIndexOf(QLatin1Char('.')));
    const bool hasExtension = dot > 0 && !name.endsWith(QLatin1String(".edt"), Qt::CaseInsensitive);
    const QString base = hasExtension ? recordFilePath.chopped(name.size() - dot) : recordFilePath;
    return base + QStringLiteral(".edt");
}

RecordStore::RecordStore() = default;
RecordStore::~RecordStore() = default;

// --- Files ------------------------------------------------------------------

// --- Table handles ----------------------------------------------------------

Table::Table(RecordStore* store, std::shared_ptr<RecordFile> file)
    : store_(store), file_(file), path_(file->path()) {}

RecordFile& Table::file() const {
    // The store holds the file while it is open; the handle only looks.
    if (const std::shared_ptr<RecordFile> f = file_.lock()) return *f;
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
Values Table::readAll() const { return file().readAll(); }
QStringList Table::readColumn(int n) const { return file().readColumn(n); }
bool Table::isDeleted() const { return file().isDeleted(); }
void Table::appendAll(const std::vector<Values>& records) { file().append(records); }
bool Table::applyBatch(const std::vector<RecordChange>& changes, const std::vector<Values>& appended,
                       const BatchProgress& progress) {
    return RecordStore::applyBatches({FileBatch{*this, changes, appended}}, progress);
}
RecordKey Table::keyOf(int recordNumber) const { return file().keyOf(recordNumber); }
int Table::recordOf(RecordKey key) const { return key > 0 ? file().recordOfKey(key) : 0; }
std::optional<Values> Table::readKey(RecordKey key) const {
    const int n = recordOf(key);
    if (n == 0) return std::nullopt;
    return file().recordValues(n);
}
bool Table::modifyKey(RecordKey key, const Values& values) { return key > 0 && file().modifyKey(key, values); }
bool Table::removeKey(RecordKey key) { return key > 0 && file().removeKey(key); }
void Table::modify(const Values& values) { file().modify(values); }
void Table::markDeleted() { file().markDeleted(); }
void Table::purge() { file().purge(); }
void Table::clear() { file().clear(); }
bool Table::find(const Condition& condition) { return file().find(condition); }
int Table::findEqual(int field, const QString& value, bool trimmed) { return file().findEqual(field, value, trimmed); }
QStringList Table::columnWhereEqual(int resultField, int keyField, const QString& value, bool trimmed) const {
    return file().columnWhereEqual(resultField, keyField, value, trimmed);
}

void Table::copyOut(const QString& target, const Condition& condition, const QStringList& fieldNames) {
    store_->copyOutFrom(&file(), target, condition, fieldNames);
}

// --- Files ------------------------------------------------------------------

Table RecordStore::open(const QString& path, const Layout& layout) {
    const QString key = fileKey(path);
    if (const auto it = files_.find(key); it != files_.end()) {
        current_ = it->second.get();
        return Table(this, it->second);
    }
    // A replacement of the file cut off by a crash is settled first.
    RecordFile::finishReplacement(key);
    if (!QFileInfo::exists(key)) {
        if (layout.empty())
            throw StoreError(QStringLiteral("%1: the file does not exist").arg(key).toStdString());
        RecordFile::create(key, layout);
    }
    auto file = std::make_shared<RecordFile>(key);
    knownLayouts_[key] = file->layout();
    current_ = file.get();
    files_[key] = file;
    return Table(this, file);
}

Table RecordStore::open(const QString& path) {
    return open(path, Layout{});
}

Table RecordStore::select(const QString& path) {
    const QString key = fileKey(path);
    if (const auto it = files_.find(key); it != files_.end()) {
        current_ = it->second.get();
        return Table(this, it->second);
    }
    const auto known = knownLayouts_.find(key);
    return open(key, known == knownLayouts_.end() ? Layout{} : known->second);
}

Table RecordStore::table(const QString& path) const {
    const QString key = fileKey(path);
    const auto it = files_.find(key);
    if (it == files_.end())
        throw StoreError(QStringLiteral("%1: the file is not open").arg(key).toStdString());
    return Table(const_cast<RecordStore*>(this), it->second);
}

Table RecordStore::currentTable() const {
    for (const auto& [path, file] : files_)
        if (file.get() == current_) return Table(const_cast<RecordStore*>(this), file);
    return Table();
}

void RecordStore::close(const QString& path) {
    const auto it = files_.find(fileKey(path));
    if (it == files_.end()) return;
    if (current_ == it->second.get()) current_ = nullptr;
    files_.erase(it);
}

void RecordStore::closeAll() {
    current_ = nullptr;
    files_.clear();
}

bool RecordStore::isOpen(const QString& path) const {
    return files_.count(fileKey(path)) > 0;
}

QString RecordStore::currentPath() const {
    return current_ ? current_->path() : QString();
}

// --- Layout -----------------------------------------------------------------

int RecordStore::count() const {
    const RecordFile* f = current();
    return f ? f->count() : 0;
}

int RecordStore::fieldCount() const {
    const RecordFile* f = current();
    return f ? int(f->layout().size()) : 0;
}

QString RecordStore::fieldName(int n) const {
    const RecordFile* f = current();
    if (!f || n < 1 || n > int(f->layout().size())) return QString();
    return f->layout()[std::size_t(n - 1)].name;
}

FieldType RecordStore::fieldType(int n) const {
    const RecordFile* f = current();
    if (!f || n < 1 || n > int(f->layout().size())) return FieldType::Text;
    return f->layout()[std::size_t(n - 1)].type;
}

Layout RecordStore::layout() const {
    const RecordFile* f = current();
    return f ? f->layout() : Layout{};
}

// --- Cursor -----------------------------------------------------------------

void RecordStore::goTo(int recordNumber) {
    if (RecordFile* f = current()) f->goTo(recordNumber);
}

void RecordStore::first() {
    goTo(1);
}

void RecordStore::skip(int n) {
    if (RecordFile* f = current()) f->skip(n);
}

bool RecordStore::atEnd() const {
    return position() == 0;
}

int RecordStore::position() const {
    const RecordFile* f = current();
    return f ? f->position() : 0;
}

// --- Reading ----------------------------------------------------------------

QVariant RecordStore::read(int n) const {
    const RecordFile* f = current();
    if (!f) return QVariant();
    return f->read(n);
}

QStringList RecordStore::readColumn(int n) const {
    RecordFile* f = current();
    return f ? f->readColumn(n) : QStringList{};
}

Values RecordStore::readAll() const {
    const RecordFile* f = current();
    return f ? f->readAll() : Values{};
}

bool RecordStore::isDeleted() const {
    const RecordFile* f = current();
    return f && f->isDeleted();
}

// --- Changes ----------------------------------------------------------------

void RecordStore::append(const Values& values) {
    appendAll({values});
}

void RecordStore::appendAll(const std::vector<Values>& records) {
    if (RecordFile* f = current()) f->append(records);
}

void RecordStore::modify(const Values& values) {
    if (RecordFile* f = current()) f->modify(values);
}

void RecordStore::markDeleted() {
    if (RecordFile* f = current()) f->markDeleted();
}

void RecordStore::purge() {
    if (RecordFile* f = current()) f->purge();
}

void RecordStore::clear() {
    if (RecordFile* f = current()) f->clear();
}

bool RecordStore::find(const Condition& condition) {
    RecordFile* f = current();
    return f && f->find(condition);
}

void RecordStore::copyOut(const QString& target, const Condition& condition,
                          const QStringList& fieldNames) {
    if (RecordFile* f = current()) copyOutFrom(f, target, condition, fieldNames);
}

void RecordStore::copyOutFrom(RecordFile* f, const QString& target, const Condition& condition,
                              const QStringList& fieldNames) {
    const QString key = fileKey(target);
    // The new pair must not take the place of another open file or of its
    // companion.
    const QStringList targetFiles = {key, companionPath(key)};
    for (const auto& [path, file] : files_) {
        if (path == key && file.get() != f) continue;  // replaced and reopened below
        const Layout& l = file->layout();
        const bool usesCompanion = std::any_of(l.begin(), l.end(), [](const FieldDef& d) {
            return d.type == FieldType::Bytes;
        });
        if (targetFiles.contains(path) || (usesCompanion && targetFiles.contains(companionPath(path))))
            throw StoreError(
                QStringLiteral("%1: would overwrite the open record file %2").arg(key, path).toStdString());
    }
    // The target is replaced on disk, so a connection to the older one must go.
    const auto old = files_.find(key);
    const bool wasOpen = old != files_.end();
    const bool targetWasCurrent = wasOpen && old->second.get() == current_;
    if (wasOpen) files_.erase(old);
    if (targetWasCurrent) current_ = nullptr;
    RecordFile* const keepCurrent = current_;
    const auto reopen = [&] {
        if (!wasOpen) return;
        auto file = std::make_shared<RecordFile>(key);
        files_[key] = file;
        if (targetWasCurrent) current_ = file.get();
    };
    try {
        f->copyOut(key, condition, fieldNames);
    } catch (const StoreError&) {
        try {
            reopen();
        } catch (const StoreError&) {
            // The older target went with the failed copy; it stays closed.
        }
        current_ = targetWasCurrent ? current_ : keepCurrent;
        throw;
    }
    reopen();
}

bool RecordStore::applyBatches(const std::vector<FileBatch>& batches, const BatchProgress& progress) {
    std::vector<RecordFile*> files;
    int total = 0;
    for (const FileBatch& b : batches) {
        RecordFile& f = b.table.file();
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
    const auto proceed = [&] {
        ++done;
        return !progress || done % kProgressStep != 0 || progress(done, total);
    };
    std::vector<RecordFile*> open;  // files whose batch transaction is open
    const auto rollBack = [&] {
        for (RecordFile* f : open) f->rollbackBatch();
        open.clear();
    };
    try {
        for (std::size_t i = 0; i < batches.size(); ++i) {
            if (batches[i].changes.empty() && batches[i].appended.empty()) continue;
            files[i]->beginBatch();
            open.push_back(files[i]);
            if (!files[i]->writeBatch(batches[i].changes, batches[i].appended, proceed)) {
                rollBack();
                return false;
            }
        }
        if (progress && !progress(total, total)) {
            rollBack();
            return false;
        }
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
