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

QStringList safetyCopies(const QString& safetyDir) {
    std::vector<Named> found;
    for (const QString& f : QDir(safetyDir).entryList(QDir::Files)) {
        const QRegularExpressionMatch m = safetyName().match(f);
        if (!m.hasMatch()) continue;
        found.push_back({f, m.captured(1), m.captured(2).isEmpty() ? 1 : m.captured(2).toInt()});
    }
    std::sort(found.begin(), found.end(), [](const Named& a, const Named& b) {
        return a.stamp != b.stamp ? a.stamp > b.stamp : a.count > b.count;
    });
    QStringList paths;
    for (const Named& n : found) paths << QDir(safetyDir).filePath(n.file);
    return paths;
}

void pruneSafetyCopies(const QString& safetyDir, const QString& keep) {
    int kept = keep.isEmpty() ? 0 : 1;
    for (const QString& copy : safetyCopies(safetyDir)) {
        if (copy == keep) continue;
        if (kept < kKeptSafetyCopies) ++kept;
        else QFile::remove(copy);
    }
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
    if (!MakeFolderPath(safetyDir)) {
        result.error = QStringLiteral("%1: the folder cannot be made").arg(safetyDir);
        return result;
    }
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // Copies made within one second are counted on, so that the newest
    // always sorts first.
    int count = 1;
    for (const QString& copy : safetyCopies(safetyDir)) {
        const QRegularExpressionMatch m = safetyName().match(QFileInfo(copy).fileName());
        if (m.captured(1) == stamp)
            count = std::max(count, (m.captured(2).isEmpty() ? 1 : m.captured(2).toInt()) + 1);
    }
    QString path;
    do {
        path = QDir(safetyDir).filePath(count == 1 ? stamp + QLatin1Char('-') + occasion + QStringLiteral(".wbak")
                                                   : QStringLiteral("%1-%2-%3.wbak").arg(stamp).arg(count).arg(occasion));
        ++count;
    } while (somethingAt(path));

    BackupOptions options;
    options.checkRecordFiles = false;
    options.progress = progress;
    const BackupResult backup = createBackup(dataDir, path, options);
    if (!backup.ok) {
        result.error = backup.error;
        return result;
    }
    result.ok = true;
    result.path = path;
    if (prune) pruneSafetyCopies(safetyDir, path);
    return result;
}

}  // namespace maintenance
