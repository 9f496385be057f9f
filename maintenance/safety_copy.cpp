#include "maintenance/safety_copy.h"

#include "maintenance/backup.h"
#include "maintenance/data_files.h"
#include "maintenance/file_tools.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace maintenance {

namespace {

// "20250102-030405-恢复前.wbak", or with a count when two are made in one
// second: "20250102-030405-2-恢复前.wbak".
const QRegularExpression& safetyName() {
    static const QRegularExpression re(QStringLiteral("^(\\d{8}-\\d{6})(?:-(\\d+))?-[^/\\\\]+\\.wbak$"));
    return re;
}

struct Named {
    QString file;
    QString stamp;
    int count = 1;
};

}  // namespace

namespace {

// The safety copies among names, newest first.
std::vector<Named> newestFirst(const QStringList& names) {
    std::vector<Named> found;
    for (const QString& f : names) {
        const QRegularExpressionMatch m = safetyName().match(f);
        if (!m.hasMatch()) continue;
        found.push_back({f, m.captured(1), m.captured(2).isEmpty() ? 1 : m.captured(2).toInt()});
    }
    std::sort(found.begin(), found.end(), [](const Named& a, const Named& b) {
        return a.stamp != b.stamp ? a.stamp > b.stamp : a.count > b.count;
    });
    return found;
}

void prune(const Folder& folder, const QString& keepName) {
    int kept = keepName.isEmpty() ? 0 : 1;
    for (const Named& n : newestFirst(namesIn(folder))) {
        if (n.file == keepName || !isPlainFileAt(folder, n.file)) continue;
        if (kept < kKeptSafetyCopies)
            ++kept;
        else
            removeTreeAt(folder, n.file);
    }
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

QStringList safetyCopies(const QString& safetyDir) {
    QStringList paths;
    const Folder folder = openSafetyFolder(safetyDir, false, nullptr);
    if (!folder.isOpen()) return paths;
    for (const Named& n : newestFirst(namesIn(folder)))
        if (isPlainFileAt(folder, n.file)) paths << QDir(safetyDir).filePath(n.file);
    return paths;
}

void pruneSafetyCopies(const QString& safetyDir, const QString& keep) {
    const Folder folder = openSafetyFolder(safetyDir, false, nullptr);
    if (folder.isOpen()) prune(folder, keep.isEmpty() ? QString() : QFileInfo(keep).fileName());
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
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // Copies made within one second are counted on, so that the newest
    // always sorts first.
    const std::vector<Named> existing = newestFirst(namesIn(folder));
    int count = 1;
    for (const Named& n : existing)
        if (n.stamp == stamp) count = std::max(count, n.count + 1);
    QString name;
    do {
        name = count == 1 ? stamp + QLatin1Char('-') + occasion + QStringLiteral(".wbak")
                          : QStringLiteral("%1-%2-%3.wbak").arg(stamp).arg(count).arg(occasion);
        ++count;
    } while (somethingAt(folder, name));

    BackupOptions options;
    options.checkRecordFiles = false;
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
    if (prune) maintenance::prune(folder, name);
    return result;
}

}  // namespace maintenance
