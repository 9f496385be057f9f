#include "maintenance/safety_copy.h"

#include "platform/core/ini_file.h"
#include "store/folder_change.h"
#include "store/tables.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

#include <unistd.h>

namespace maintenance {

namespace {

// "20250102-030405-恢复前", or with a count when two are made in one second:
// "20250102-030405-2-恢复前"; a backup file of an earlier version's copy
// ends in ".wbak".
const QRegularExpression& safetyName() {
    static const QRegularExpression re(
        QStringLiteral("^(\\d{8}-\\d{6})(?:-(\\d+))?-([^/\\\\]+?)(\\.wbak)?$"));
    return re;
}

struct Named {
    QString file;
    QString stamp;
    int count = 1;
};

// The names among names that look like safety copies, newest first.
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

// The bytes of a safety copy: the backup file's size, or the sizes of the
// files in the folder together.
qint64 copyBytes(const Folder& safety, const QString& name) {
    if (!isFolderAt(safety, name)) return sizeAt(safety, name);
    const Folder inside = openFolderAt(safety, name);
    if (!inside.isOpen()) return 0;
    qint64 total = 0;
    for (const QString& f : namesIn(inside))
        if (isPlainFileAt(inside, f)) total += sizeAt(inside, f);
    return total;
}

// "1.2 GB": one decimal below ten, none from ten on, and no ".0".
QString scaled(double value, const char* unit) {
    QString n = value < 9.95 ? QString::number(value, 'f', 1) : QString::number(qRound64(value));
    if (n.endsWith(QLatin1String(".0"))) n.chop(2);
    return n + QLatin1Char(' ') + QLatin1String(unit);
}

SafetyLimits limitsOf(const platform::IniFile& ini) {
    SafetyLimits limits;
    bool ok = false;
    const qint64 mb =
        ini.read(QLatin1String(kSafetySection), QLatin1String(kSafetyBudgetKey)).trimmed().toLongLong(&ok);
    // Past a petabyte the budget is no limit at all, and the bytes still fit.
    if (ok && mb >= 0) limits.budgetBytes = std::min<qint64>(mb, qint64(1) << 30) << 20;
    return limits;
}

// The safety folder at safetyDir, through its parent opened by path.
Folder openSafetyFolderAt(const QString& safetyDir) {
    const QString clean = QDir::cleanPath(QFileInfo(safetyDir).absoluteFilePath());
    const Folder parent = openFolder(QFileInfo(clean).absolutePath());
    if (!parent.isOpen()) return {};
    return openOwnFolder(parent, QFileInfo(clean).fileName(), false);
}

}  // namespace

SafetyLimits safetyLimitsFor(const QString& dataDir) {
    return limitsOf(platform::IniFile(QDir(dataDir).filePath(QLatin1String(store::kSettingsFile))));
}

SafetyLimits safetyLimitsIn(const Folder& data) {
    return limitsOf(platform::IniFile(data.handlePath(QLatin1String(store::kSettingsFile))));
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

Folder openSafetyFolder(const Folder& data, bool make, QString* error) {
    return openOwnFolder(data, QLatin1String(store::kSafetyFolderName), make, error);
}

QString newSafetyCopyName(const Folder& safety, const QString& occasion) {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    int count = 1;
    for (const Named& n : newestFirst(namesIn(safety)))
        if (n.stamp == stamp) count = std::max(count, n.count + 1);
    QString name;
    do {
        name = count == 1 ? stamp + QLatin1Char('-') + occasion
                          : QStringLiteral("%1-%2-%3").arg(stamp).arg(count).arg(occasion);
        ++count;
    } while (somethingAt(safety, name) || somethingAt(safety, name + QStringLiteral(".wbak")));
    return name;
}

bool isSafetyCopy(const Folder& safety, const QString& name) {
    if (!safetyName().match(name).hasMatch()) return false;
    if (isFolderAt(safety, name)) {
        const Folder inside = openFolderAt(safety, name);
        QByteArray mark;
        return inside.isOpen() && readFileAt(inside, QLatin1String(store::kSafetyCopyMark), 4096, &mark) &&
               mark == store::safetyCopyMark(name);
    }
    // A backup file of an earlier version: it begins with the backup
    // format's magic.
    if (!name.endsWith(QLatin1String(".wbak"))) return false;
    const int fd = openPlainFileAt(safety, name);
    if (fd < 0) return false;
    char magic[8] = {};
    const bool isBackup = ::read(fd, magic, sizeof magic) == ssize_t(sizeof magic) &&
                          QByteArray(magic, sizeof magic) == QByteArray(
                                                                 "\x89"
                                                                 "DVBAK\r\n",
                                                                 8);
    ::close(fd);
    return isBackup;
}

QStringList safetyCopies(const QString& safetyDir) {
    QStringList paths;
    const Folder folder = openSafetyFolderAt(safetyDir);
    if (!folder.isOpen()) return paths;
    for (const Named& n : newestFirst(namesIn(folder)))
        if (isSafetyCopy(folder, n.file)) paths << QDir(safetyDir).filePath(n.file);
    return paths;
}

KeptCopies pruneSafetyCopies(const Folder& safety, const QString& keepName, const SafetyLimits& limits) {
    KeptCopies kept;
    const auto take = [&kept](qint64 size) {
        ++kept.count;
        kept.bytes += size;
    };
    if (!keepName.isEmpty() && isSafetyCopy(safety, keepName)) take(copyBytes(safety, keepName));
    bool full = false;  // from the first copy that does not fit on, every older one goes
    for (const Named& n : newestFirst(namesIn(safety))) {
        if (n.file == keepName || !isSafetyCopy(safety, n.file)) continue;
        const qint64 size = copyBytes(safety, n.file);
        const bool fits =
            kept.count == 0 || (kept.count < limits.count && kept.bytes + size <= limits.budgetBytes);
        full = full || !fits;
        // A copy that cannot be removed is still there, and still counts.
        if (!full || !removeTreeAt(safety, n.file)) take(size);
    }
    if (full) syncFolder(safety);
    return kept;
}

KeptCopies pruneSafetyCopies(const QString& safetyDir, const QString& keep, const SafetyLimits& limits) {
    const Folder folder = openSafetyFolderAt(safetyDir);
    if (!folder.isOpen()) return {};
    return pruneSafetyCopies(folder, keep.isEmpty() ? QString() : QFileInfo(keep).fileName(), limits);
}

}  // namespace maintenance
