#include "maintenance/restore.h"

#include "maintenance/data_files.h"
#include "maintenance/file_tools.h"
#include "maintenance/safety_copy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

namespace maintenance {

namespace {

// The files of the data folder replaced so far, and how to put them back.
class Replacement {
public:
    Replacement(QString dataDir, QString asideDir) : dataDir_(std::move(dataDir)), asideDir_(std::move(asideDir)) {}

    // Puts staged at the data file name; the file there before is kept aside.
    void replace(const QString& name, const QString& staged) {
        Step& step = keepAside(name, true);
        QString error;
        if (!renameReplacing(staged, step.target, &error)) throw FormatError(error);
        step.installed = true;
    }

    // Takes the data file name out of the data folder (kept aside).
    void takeOut(const QString& name) {
        if (somethingAt(dataDir_ + name)) keepAside(name, false);
    }

    // Puts back every file as it was before; false when one could not be.
    bool rollBack(QString* error) {
        bool all = true;
        for (auto it = steps_.rbegin(); it != steps_.rend(); ++it) {
            QString e;
            if (it->hadOld) {
                if (!renameReplacing(it->aside, it->target, &e)) {
                    all = false;
                    if (error) *error = e;
                }
            } else if (it->installed && !QFile::remove(it->target)) {
                all = false;
                if (error) *error = QStringLiteral("%1: cannot be removed").arg(it->target);
            }
        }
        syncFolder(dataDir_);
        return all;
    }

private:
    struct Step {
        QString target;
        QString aside;
        bool hadOld = false;     // the data folder had a file at target, now at aside
        bool installed = false;  // the backup's file is at target
    };

    // keepInPlace: the file stays at its name until the new one takes it.
    Step& keepAside(const QString& name, bool keepInPlace) {
        Step step;
        step.target = dataDir_ + name;
        step.aside = asideDir_ + name;
        if (somethingAt(step.target)) {
            if (!isPlainFile(step.target)) throw FormatError(QStringLiteral("%1: is not a file").arg(step.target));
            // A second name for the old file keeps it whole while the new one
            // takes its place in one rename, so the data folder never lacks
            // the file; where links cannot be made it is moved aside.
            const QByteArray from = QFile::encodeName(step.target);
            const QByteArray to = QFile::encodeName(step.aside);
            if (!keepInPlace || ::link(from.constData(), to.constData()) != 0) {
                QString error;
                if (!renameReplacing(step.target, step.aside, &error)) throw FormatError(error);
            }
            step.hadOld = true;
        }
        steps_.push_back(step);
        return steps_.back();
    }

    QString dataDir_;
    QString asideDir_;
    std::vector<Step> steps_;
};

QString journalOf(const QString& name) { return name + QStringLiteral("-journal"); }

// The restore's own parts of the staging folder go; anything else there
// (left by someone else) is neither used nor removed. False when something
// of ours is left.
bool clearStaging(const QString& staging, const QString& unpacked, const QString& aside) {
    const bool cleared = removeTree(unpacked) && removeTree(aside);
    QDir().rmdir(staging);  // only when empty
    return cleared;
}

bool isInside(const QString& path, const QString& folder) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath()).startsWith(QDir::cleanPath(folder) + QLatin1Char('/'));
}

}  // namespace

RestoreResult restoreBackup(const QString& backupFile, const QString& dataDir, const RestoreOptions& options) {
    RestoreResult result;
    const QString data = QDir::cleanPath(QFileInfo(dataDir).absoluteFilePath()) + QLatin1Char('/');
    const QString staging = options.stagingDir.isEmpty() ? StagingFolder(dataDir) : options.stagingDir;
    const QString unpackedDir = staging + QStringLiteral("/unpacked");
    const QString aside = staging + QStringLiteral("/replaced/");
    const QString safety = options.safetyDir.isEmpty() ? safetyFolderFor(dataDir) : options.safetyDir;
    const Progress& progress = options.progress;
    auto report = [&progress](int percent) {
        if (progress) progress(percent);
    };

    if (isInside(backupFile, unpackedDir) || isInside(backupFile, aside)) {
        result.error = QStringLiteral("%1: a backup file inside the staging folder").arg(backupFile);
        return result;
    }
    // 1. The safety copy is made beside the reading and checking of the
    // backup (it writes nothing in the data folder), and is cancelled or
    // removed when the backup is refused.
    SafetyCopy copy;
    std::atomic<bool> cancel{false};
    std::thread copier([&] {
        try {
            copy = makeSafetyCopy(data, safety, beforeRestore(), [&cancel](int) {
                if (cancel) throw FormatError(QStringLiteral("cancelled"));
            }, false);
        } catch (const std::exception& e) {
            copy.ok = false;
            copy.error = QString::fromLocal8Bit(e.what());
        }
    });
    // However this function is left, the copier is not left running.
    struct JoinOnExit {
        std::thread& thread;
        std::atomic<bool>& cancel;
        ~JoinOnExit() {
            if (!thread.joinable()) return;
            cancel = true;
            thread.join();
        }
    } joinOnExit{copier, cancel};
    auto dropCopy = [&] {
        cancel = true;
        if (copier.joinable()) copier.join();
        if (!copy.path.isEmpty()) QFile::remove(copy.path);
        QDir().rmdir(safety);  // only when empty
    };

    // 2. Read and check everything. What an earlier attempt left goes first,
    // so nothing of it can enter this restore.
    Unpacked unpacked;
    try {
        QString error;
        if (!removeTree(unpackedDir, &error) || !removeTree(aside, &error)) throw FormatError(error);
        unpacked = unpackBackup(backupFile, unpackedDir, [&report](int p) { report(p * 45 / 100); });
        checkUnpacked(unpacked);
        copier.join();
        if (!copy.ok) throw FormatError(QStringLiteral("no safety copy could be made: %1").arg(copy.error));
        if (!MakeFolderPath(data)) throw FormatError(QStringLiteral("%1: the folder cannot be made").arg(data));
        result.safetyCopy = copy.path;
    } catch (const FormatError& e) {
        result.error = e.message();
        dropCopy();
        clearStaging(staging, unpackedDir, aside);
        return result;
    }

    // 3. The replacement.
    Replacement replacement(data, aside);
    try {
        if (!MakeFolderPath(aside)) throw FormatError(QStringLiteral("%1: the folder cannot be made").arg(aside));
        for (const DataUnit& u : dataUnits()) {
            const auto file = unpacked.files.find(u.file);
            if (file == unpacked.files.end()) continue;
            if (u.recordFile) {
                // An old journal must never be played into the new file.
                replacement.takeOut(journalOf(u.file));
                const auto companion = unpacked.files.find(u.companion);
                if (companion != unpacked.files.end()) {
                    replacement.takeOut(journalOf(u.companion));
                    replacement.replace(u.companion, companion->second);
                    result.restored << u.companion;
                } else {
                    replacement.takeOut(u.companion);
                }
            }
            replacement.replace(u.file, file->second);
            result.restored << u.file;
        }
        syncFolder(data);
    } catch (const FormatError& e) {
        result.error = e.message();
        result.restored.clear();
        QString error;
        if (!replacement.rollBack(&error)) {
            // What could not be put back waits in the staging folder, which
            // stays.
            result.dataChanged = true;
            result.keptIn = aside;
            result.error += QStringLiteral("; putting back the replaced files failed: ") + error;
            pruneSafetyCopies(safety, result.safetyCopy);
            return result;
        }
        // Nothing changed: the safety copy is not needed.
        dropCopy();
        result.safetyCopy.clear();
        clearStaging(staging, unpackedDir, aside);
        return result;
    }
    report(50);
    pruneSafetyCopies(safety, result.safetyCopy);

    for (const QString& f : BackupFileList())
        if (!unpacked.files.count(f)) result.notInBackup << f;
    // 4. The replaced files are in the safety copy; the staging folder goes.
    result.stagingLeft = !clearStaging(staging, unpackedDir, aside);
    result.ok = true;
    report(100);
    return result;
}

}  // namespace maintenance
