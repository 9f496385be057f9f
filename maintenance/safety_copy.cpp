#include "maintenance/safety_copy.h"

#include "maintenance/backup.h"
#include "maintenance/data_files.h"
#include "maintenance/file_tools.h"
#include "platform/core/ini_file.h"
#include "store/tables.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>

namespace maintenance {

namespace {

// "20250102-030405-恢复前.wbak", or with a count when two are made in one
// second: "20250102-030405-2-恢复前.wbak"; a copy that keeps the replaced
// files themselves is a folder of the same name without ".wbak".
const QRegularExpression& safetyName() {
    static const QRegularExpression re(
        QStringLiteral("^(\\d{8}-\\d{6})(?:-(\\d+))?-([^/\\\\]+?)(\\.wbak)?$"));
    return re;
}

struct Named {
    QString file;
    QString stamp;
    int count = 1;
    bool folder = false;  // a folder of files, not a backup file
};

// The safety copies among names, newest first.
std::vector<Named> newestFirst(const QStringList& names) {
    std::vector<Named> found;
    for (const QString& f : names) {
        const QRegularExpressionMatch m = safetyName().match(f);
        if (!m.hasMatch()) continue;
        found.push_back(
            {f, m.captured(1), m.captured(2).isEmpty() ? 1 : m.captured(2).toInt(), m.captured(4).isEmpty()});
    }
    std::sort(found.begin(), found.end(), [](const Named& a, const Named& b) {
        return a.stamp != b.stamp ? a.stamp > b.stamp : a.count > b.count;
    });
    return found;
}

// True when n is a safety copy as it should be: a plain backup file, or a
// folder of this account's own.
bool isCopy(const Folder& folder, const Named& n) {
    return n.folder ? isFolderAt(folder, n.file) : isPlainFileAt(folder, n.file);
}

// The bytes of a safety copy: the backup file's size, or the sizes of the
// files in the folder together.
qint64 copyBytes(const Folder& folder, const Named& n) {
    if (!n.folder) return sizeAt(folder, n.file);
    const Folder inside = openOwnFolder(folder, n.file, false);
    if (!inside.isOpen()) return 0;
    qint64 total = 0;
    for (const QString& f : namesIn(inside))
        if (isPlainFileAt(inside, f)) total += sizeAt(inside, f);
    return total;
}

Named named(const QString& name) {
    const std::vector<Named> found = newestFirst({name});
    return found.empty() ? Named{name, {}, 1, false} : found.front();
}

KeptCopies prune(const Folder& folder, const QString& keepName, const SafetyLimits& limits) {
    KeptCopies kept;
    const auto take = [&kept](qint64 size) {
        ++kept.count;
        kept.bytes += size;
    };
    if (!keepName.isEmpty()) {
        const Named keep = named(keepName);
        if (isCopy(folder, keep)) take(copyBytes(folder, keep));
    }
    bool full = false;  // from the first copy that does not fit on, every older one goes
    for (const Named& n : newestFirst(namesIn(folder))) {
        if (n.file == keepName || !isCopy(folder, n)) continue;
        const qint64 size = copyBytes(folder, n);
        const bool fits =
            kept.count == 0 || (kept.count < limits.count && kept.bytes + size <= limits.budgetBytes);
        full = full || !fits;
        // A copy that cannot be removed is still there, and still counts.
        if (!full || !removeTreeAt(folder, n.file)) take(size);
    }
    return kept;
}

// A name for a new safety copy made now ("20250102-030405-恢复前" and
// extension), not yet used in folder: copies made within one second are
// counted on, so that the newest always sorts first.
QString newCopyName(const Folder& folder, const QString& occasion, const QString& extension) {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    int count = 1;
    for (const Named& n : newestFirst(namesIn(folder)))
        if (n.stamp == stamp) count = std::max(count, n.count + 1);
    QString name;
    do {
        name = count == 1 ? stamp + QLatin1Char('-') + occasion + extension
                          : QStringLiteral("%1-%2-%3").arg(stamp).arg(count).arg(occasion) + extension;
        ++count;
    } while (somethingAt(folder, name));
    return name;
}

// "1.2 GB": one decimal below ten, none from ten on, and no ".0".
QString scaled(double value, const char* unit) {
    QString n = value < 9.95 ? QString::number(value, 'f', 1) : QString::number(qRound64(value));
    if (n.endsWith(QLatin1String(".0"))) n.chop(2);
    return n + QLatin1Char(' ') + QLatin1String(unit);
}

// Opens the safety folder as this account's own (made when missing and make
// is set): never through a link, never another account's.
Folder openSafetyFolder(const QString& safetyDir, bool make, QString* error, bool* made = nullptr) {
    const QString clean = QDir::cleanPath(QFileInfo(safetyDir).absoluteFilePath());
    const QString parentPath = QFileInfo(clean).absolutePath();
    if (make && !MakeFolderPath(parentPath)) {
        if (error) *error = QStringLiteral("%1: the folder cannot be made").arg(parentPath);
        return {};
    }
    const Folder parent = openFolder(parentPath, error);
    if (!parent.isOpen()) return {};
    return openOwnFolder(parent, QFileInfo(clean).fileName(), make, error, made);
}

}  // namespace

SafetyLimits safetyLimitsFor(const QString& dataDir) {
    SafetyLimits limits;
    const platform::IniFile ini(QDir(dataDir).filePath(QLatin1String(store::kSettingsFile)));
    bool ok = false;
    const qint64 mb =
        ini.read(QLatin1String(kSafetySection), QLatin1String(kSafetyBudgetKey)).trimmed().toLongLong(&ok);
    // Past a petabyte the budget is no limit at all, and the bytes still fit.
    if (ok && mb >= 0) limits.budgetBytes = std::min<qint64>(mb, qint64(1) << 30) << 20;
    return limits;
}

QString sizeText(qint64 bytes) {
    if (bytes < 1024) return QStringLiteral("%1 B").arg(bytes);
    if (bytes < (qint64(1) << 20)) return scaled(double(bytes) / 1024, "KB");
    if (bytes < (qint64(1) << 30)) return scaled(double(bytes) / (1 << 20), "MB");
    return scaled(double(bytes) / (qint64(1) << 30), "GB");
}

QString keptCopiesText(const KeptCopies& kept, const SafetyLimits& limits) {
    return QStringLiteral("保留的 %1 份安全副本共占 %2（上限 %3）")
        .arg(kept.count)
        .arg(sizeText(kept.bytes), sizeText(limits.budgetBytes));
}

QStringList safetyCopies(const QString& safetyDir) {
    QStringList paths;
    const Folder folder = openSafetyFolder(safetyDir, false, nullptr);
    if (!folder.isOpen()) return paths;
    for (const Named& n : newestFirst(namesIn(folder)))
        if (isCopy(folder, n)) paths << QDir(safetyDir).filePath(n.file);
    return paths;
}

KeptCopies pruneSafetyCopies(const QString& safetyDir, const QString& keep, const SafetyLimits& limits) {
    const Folder folder = openSafetyFolder(safetyDir, false, nullptr);
    if (!folder.isOpen()) return {};
    return prune(folder, keep.isEmpty() ? QString() : QFileInfo(keep).fileName(), limits);
}

SafetyCopy makeSafetyCopy(const QString& dataDir, const QString& safetyDir, const QString& occasion,
                          const Progress& progress, bool prune) {
    SafetyCopy result;
    const QString dir = QDir::cleanPath(dataDir) + QLatin1Char('/');
    bool anything = false;
    for (const DataUnit& u : dataUnits()) anything = anything || isPlainFile(dir + u.file);
    if (!anything) {
        result.ok = true;
        return result;
    }
    const Folder folder = openSafetyFolder(safetyDir, true, &result.error, &result.madeFolder);
    if (!folder.isOpen()) return result;
    const QString name = newCopyName(folder, occasion, QStringLiteral(".wbak"));

    BackupOptions options;
    options.checkRecordFiles = false;
    options.level = kSafetyCopyLevel;
    options.progress = progress;
    const BackupResult backup = createBackupIn(dataDir, folder, name, options);
    if (!backup.ok) {
        result.error = backup.error;
        if (result.madeFolder) {
            removeEmptyFolderAt(openFolder(QFileInfo(folder.path()).absolutePath()),
                                QFileInfo(folder.path()).fileName());
            result.madeFolder = false;
        }
        return result;
    }
    result.ok = true;
    result.path = QDir(safetyDir).filePath(name);
    result.limits = safetyLimitsFor(dataDir);
    if (prune) result.kept = maintenance::prune(folder, name, result.limits);
    return result;
}

SafetyCopy keepAsSafetyCopy(const Folder& parent, const QString& name, const QString& safetyDir,
                            const QString& occasion) {
    SafetyCopy result;
    const Folder folder = openSafetyFolder(safetyDir, true, &result.error, &result.madeFolder);
    if (!folder.isOpen()) return result;
    const QString copyName = newCopyName(folder, occasion, QString());
    // What the folder holds is on disk before it takes its name there.
    const Folder from = openOwnFolder(parent, name, false, &result.error);
    if (!from.isOpen()) return result;
    syncFolder(from);
    if (::renameat(parent.fd(), QFile::encodeName(name).constData(), folder.fd(),
                   QFile::encodeName(copyName).constData()) != 0) {
        const int code = errno;
        if (code != EXDEV) {
            result.error = QStringLiteral("%1: cannot be moved to %2: %3")
                               .arg(parent.filePath(name), folder.filePath(copyName),
                                    QString::fromLocal8Bit(std::strerror(code)));
            return result;
        }
        // The safety folder is on another disk: the files are copied there.
        const Folder to = openOwnFolder(folder, copyName, true, &result.error);
        if (!to.isOpen()) return result;
        for (const QString& f : namesIn(from)) {
            if (isPlainFileAt(from, f) && !copyFileAt(from, f, to, f, &result.error)) {
                removeTreeAt(folder, copyName);
                return result;
            }
        }
        syncFolder(to);
    }
    syncFolder(folder);
    syncFolder(parent);
    result.ok = true;
    result.path = QDir(safetyDir).filePath(copyName);
    return result;
}

void dropSafetyCopy(const QString& copy) {
    const QString path = QDir::cleanPath(QFileInfo(copy).absoluteFilePath());
    const Folder folder = openSafetyFolder(QFileInfo(path).absolutePath(), false, nullptr);
    if (!folder.isOpen()) return;
    removeTreeAt(folder, QFileInfo(path).fileName());
    syncFolder(folder);
}

}  // namespace maintenance
