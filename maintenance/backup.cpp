#include "maintenance/backup.h"

#include "maintenance/data_files.h"
#include "maintenance/file_tools.h"
#include "store/database_copy.h"
#include "store/database_table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cerrno>
#include <memory>
#include <vector>

#include <sqlite3.h>
#include <unistd.h>

namespace maintenance {

namespace {

constexpr qint64 kChunk = 1 << 20;
// How long a read lock waits for a writer of another program to finish.
constexpr int kLockWaitMs = 10000;

// A read lock on a record file and its companion: one SQLite connection
// with both attached and a read transaction open on both. While it lives
// no writer can change either file, and a change that an earlier crash left
// half done is rolled back first. The files are read through the
// connection's own handles, so that no other handle is opened and closed on
// them (closing one would drop the locks this process holds).
class PairLock {
public:
    PairLock() = default;
    ~PairLock() {
        if (!db_) return;
        sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db_);
    }
    PairLock(const PairLock&) = delete;
    PairLock& operator=(const PairLock&) = delete;

    enum class Taken { Locked, NotDatabase, Failed };

    Taken take(const QString& main, const QString& companion) {
        const QByteArray path = QFile::encodeName(main);
        // Read-write, so that an interrupted change can be rolled back; a
        // file that cannot be written is still read.
        if (sqlite3_open_v2(path.constData(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            sqlite3_close(db_);
            db_ = nullptr;
            if (sqlite3_open_v2(path.constData(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
                return Taken::Failed;
        }
        sqlite3_busy_timeout(db_, kLockWaitMs);
        if (!companion.isEmpty()) {
            sqlite3_stmt* attach = nullptr;
            if (sqlite3_prepare_v2(db_, "ATTACH DATABASE ?1 AS edt", -1, &attach, nullptr) != SQLITE_OK)
                return failure();
            const QByteArray c = QFile::encodeName(companion);
            sqlite3_bind_text(attach, 1, c.constData(), int(c.size()), SQLITE_TRANSIENT);
            const int rc = sqlite3_step(attach);
            sqlite3_finalize(attach);
            if (rc != SQLITE_DONE) return failure();
        }
        if (sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) return failure();
        if (sqlite3_exec(db_, "SELECT count(*) FROM main.sqlite_master", nullptr, nullptr, nullptr) !=
            SQLITE_OK)
            return failure();
        if (!companion.isEmpty() && sqlite3_exec(db_, "SELECT count(*) FROM edt.sqlite_master", nullptr,
                                                 nullptr, nullptr) != SQLITE_OK)
            return failure();
        return Taken::Locked;
    }

    sqlite3_file* file(const char* schema) const {
        sqlite3_file* f = nullptr;
        if (sqlite3_file_control(db_, schema, SQLITE_FCNTL_FILE_POINTER, &f) != SQLITE_OK) return nullptr;
        return f && f->pMethods ? f : nullptr;
    }

private:
    Taken failure() const {
        const int code = sqlite3_errcode(db_) & 0xff;
        return code == SQLITE_NOTADB || code == SQLITE_CORRUPT ? Taken::NotDatabase : Taken::Failed;
    }
    sqlite3* db_ = nullptr;
};

// One file to go into the backup.
struct Item {
    QString name;  // in the data folder
    QString path;
    qint64 size = 0;
};

// A record file with its companion, or a plain file, as found.
struct Planned {
    const DataUnit* unit = nullptr;
    std::vector<Item> items;  // the file, then its companion when there is one
};

struct Plan {
    std::vector<Planned> units;
    QStringList missing;
    qint64 total = 0;
    int entries = 0;
};

// sharedDir: where the shared tables' files are taken from (a snapshot of
// the database the data folder's settings name), empty for the data folder.
Plan planBackup(const QString& dataDir, bool checkRecordFiles, const QString& sharedDir = {}) {
    Plan plan;
    for (const DataUnit& u : dataUnits()) {
        Planned p;
        p.unit = &u;
        const bool fromSnapshot = !sharedDir.isEmpty() && u.recordFile && store::isSharedTable(u.file);
        const QString dir = QDir::cleanPath(fromSnapshot ? sharedDir : dataDir) + QLatin1Char('/');
        const QString path = dir + u.file;
        if (!isPlainFile(path)) {
            plan.missing << u.file;
            if (u.companionNeeded && !isPlainFile(dir + u.companion)) plan.missing << u.companion;
            continue;
        }
        if (u.recordFile && checkRecordFiles) checkRecordFile(path, u.file);
        p.items.push_back({u.file, path, QFileInfo(path).size()});
        if (u.recordFile) {
            const QString companion = dir + u.companion;
            if (isPlainFile(companion))
                p.items.push_back({u.companion, companion, QFileInfo(companion).size()});
            else if (u.companionNeeded)
                plan.missing << u.companion;
        }
        for (const Item& item : p.items) plan.total += item.size;
        plan.entries += int(p.items.size());
        plan.units.push_back(std::move(p));
    }
    return plan;
}

class Packer {
public:
    Packer(BackupWriter& writer, QFile& out, const Plan& plan, bool recordFilesChecked,
           const Progress& progress)
        : writer_(writer),
          out_(out),
          plan_(plan),
          checked_(recordFilesChecked),
          progress_(progress),
          buffer_(std::size_t(kChunk)) {}

    void pack(const Planned& p) {
        if (p.unit->recordFile) {
            PairLock lock;
            const QString companion = p.items.size() > 1 ? p.items[1].path : QString();
            switch (lock.take(p.items[0].path, companion)) {
                case PairLock::Taken::Locked:
                    packLocked(p.items[0], lock.file("main"));
                    if (p.items.size() > 1) packLocked(p.items[1], lock.file("edt"));
                    return;
                case PairLock::Taken::NotDatabase:
                    // A damaged file: no change can be under way in it. Only the
                    // safety copy, which takes the files as they are, gets here.
                    if (!checked_) break;
                    [[fallthrough]];
                case PairLock::Taken::Failed:
                    throw FormatError(
                        QStringLiteral("%1: cannot be locked for reading").arg(p.items[0].path));
            }
        }
        for (const Item& item : p.items) packPlain(item);
    }

private:
    void packLocked(const Item& item, sqlite3_file* f) {
        sqlite3_int64 size = 0;
        if (!f || f->pMethods->xFileSize(f, &size) != SQLITE_OK)
            throw FormatError(QStringLiteral("%1: cannot be read").arg(item.path));
        writer_.beginEntry(entryNameOf(item.name), quint64(size));
        for (sqlite3_int64 offset = 0; offset < size;) {
            const int n = int(std::min<sqlite3_int64>(kChunk, size - offset));
            if (f->pMethods->xRead(f, buffer_.data(), n, offset) != SQLITE_OK)
                throw FormatError(QStringLiteral("%1: cannot be read").arg(item.path));
            writer_.write(buffer_.data(), n);
            offset += n;
            advance(n);
        }
        writer_.endEntry();
    }

    void packPlain(const Item& item) {
        QFile in(item.path);
        if (!in.open(QIODevice::ReadOnly))
            throw FormatError(QStringLiteral("%1: cannot be read: %2").arg(item.path, in.errorString()));
        const qint64 size = in.size();
        writer_.beginEntry(entryNameOf(item.name), quint64(size));
        qint64 done = 0;
        while (done < size) {
            const qint64 n = in.read(buffer_.data(), std::min(kChunk, size - done));
            if (n <= 0)
                throw FormatError(QStringLiteral("%1: cannot be read: %2").arg(item.path, in.errorString()));
            writer_.write(buffer_.data(), n);
            done += n;
            advance(n);
        }
        writer_.endEntry();
    }

    // Packing is 10 .. 90 of the whole backup.
    void advance(qint64 n) {
        done_ += n;
        if (writer_.written() >= nextWriteback_) {
            startWriteback(out_);
            nextWriteback_ = writer_.written() + quint64(kWritebackBytes);
        }
        if (!progress_) return;
        const int percent = 10 + int(80 * done_ / std::max<qint64>(plan_.total, 1));
        if (percent != last_) progress_(last_ = percent);
    }

    BackupWriter& writer_;
    QFile& out_;
    quint64 nextWriteback_ = quint64(kWritebackBytes);
    const Plan& plan_;
    bool checked_;
    const Progress& progress_;
    std::vector<char> buffer_;
    qint64 done_ = 0;
    int last_ = -1;
};

}  // namespace

bool settleRecordFile(const QString& main, const QString& companion) {
    PairLock lock;
    return lock.take(main, companion) == PairLock::Taken::Locked;
}

BackupResult createBackup(const QString& dataDir, const QString& target, const BackupOptions& options) {
    BackupResult result;
    const QString targetPath = QDir::cleanPath(QFileInfo(target).absoluteFilePath());
    const QString targetFolder = QFileInfo(targetPath).absolutePath();
    const QString dataFolder = QDir::cleanPath(QFileInfo(dataDir).absoluteFilePath());
    if (targetFolder == dataFolder && isDataFileName(QFileInfo(targetPath).fileName().toLower())) {
        result.error = QStringLiteral("%1: the backup would replace a data file").arg(targetPath);
        return result;
    }
    if (QFileInfo(targetPath).isDir()) {
        result.error = QStringLiteral("%1: is a folder").arg(targetPath);
        return result;
    }
    // A data folder with none of the files is told as such before any
    // folder is made for the target.
    const Plan plan = planBackup(dataDir, false);
    result.missing = plan.missing;
    if (plan.entries == 0) {
        result.error = QStringLiteral("%1 holds none of the data files").arg(dataFolder);
        return result;
    }
    if (!MakeFolderPath(targetFolder)) {
        result.error = QStringLiteral("%1: the folder cannot be made").arg(targetFolder);
        return result;
    }
    QString error;
    const Folder folder = openFolder(targetFolder, &error);
    if (!folder.isOpen()) {
        result.error = error;
        return result;
    }
    return createBackupIn(dataDir, folder, QFileInfo(targetPath).fileName(), options);
}

BackupResult createBackupIn(const QString& dataDir, const Folder& folder, const QString& name,
                            const BackupOptions& options) {
    BackupResult result;
    const Progress& progress = options.progress;
    const QString dataFolder = QDir::cleanPath(QFileInfo(dataDir).absoluteFilePath());
    // The temporary file's name, made new in the folder for the owner alone.
    QString temp;
    // The shared tables of a database are read from one consistent snapshot
    // of it, written as record files into a folder of the owner's alone.
    std::unique_ptr<QTemporaryDir> snapshot;
    try {
        if (const QString db = store::databaseConnectionOf(dataFolder); !db.isEmpty()) {
            snapshot = std::make_unique<QTemporaryDir>(
                QDir(dataFolder).filePath(QStringLiteral(".snapshot-XXXXXX")));
            if (!snapshot->isValid())
                throw FormatError(
                    QStringLiteral("%1: no folder for the database's snapshot").arg(dataFolder));
            store::writeDatabaseSnapshot(db, snapshot->path());
        }
    } catch (const store::StoreError& e) {
        result.error = QString::fromUtf8(e.what());
        return result;
    } catch (const FormatError& e) {
        result.error = e.message();
        return result;
    }
    try {
        const Plan plan =
            planBackup(dataDir, options.checkRecordFiles, snapshot ? snapshot->path() : QString());
        result.missing = plan.missing;
        if (plan.entries == 0)
            throw FormatError(QStringLiteral("%1 holds none of the data files").arg(dataFolder));
        if (progress) progress(10);
        QString error;
        int fd = -1;
        for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
            temp = QStringLiteral(".%1.%2.dvtmp")
                       .arg(name)
                       .arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
            fd = createFileAt(folder, temp, &error);
            if (fd < 0 && errno != EEXIST) break;
        }
        if (fd < 0) {
            temp.clear();
            throw FormatError(error);
        }
        QFile out;
        // Unbuffered: every write reaches the file at once, and one that
        // fails says why (a full disk as such).
        if (!out.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            throw FormatError(
                QStringLiteral("%1: cannot be written: %2").arg(folder.filePath(temp), out.errorString()));
        }
        {
            BackupWriter writer(out, options.level);
            writer.begin(quint32(plan.entries));
            Packer packer(writer, out, plan, options.checkRecordFiles, progress);
            for (const Planned& p : plan.units) packer.pack(p);
            writer.finish();
        }
        if (!syncFile(out))
            throw FormatError(
                QStringLiteral("%1: cannot be written: %2").arg(folder.filePath(temp), out.errorString()));
        out.close();
        // Read back what is on disk before it takes the target's name.
        const QStringList held = readThrough(folder.handlePath(temp), [&progress](int p) {
            if (progress) progress(90 + p * 9 / 100);
        });
        if (!renameAt(folder, temp, folder, name, &error)) throw FormatError(error);
        temp.clear();
        syncFolder(folder);
        result.files = held;
        result.ok = true;
        if (progress) progress(100);
    } catch (const FormatError& e) {
        result.error = e.message();
        if (!temp.isEmpty()) removeTreeAt(folder, temp);
    }
    return result;
}

}  // namespace maintenance
