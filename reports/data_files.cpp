#include "reports/data_files.h"

#include <QDir>
#include <QFileInfo>

namespace reports {

namespace {
QString clean(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }
}  // namespace

bool isDataFile(const app::Program& program, const QString& path) {
    if (path.isEmpty()) return false;
    const QFileInfo info(clean(path));
    return clean(info.absolutePath()) == clean(program.dataDir());
}

bool isDataFile(const app::Program& program, const QString& path, const char* fileName) {
    return !path.isEmpty() && clean(path) == clean(program.dataFile(QLatin1String(fileName)));
}

store::Table openDataFile(app::Program& program, const QString& path) {
    if (!isDataFile(program, path))
        throw store::StoreError(QStringLiteral("%1: not a file of the data folder").arg(path).toStdString());
    if (!QFileInfo::exists(path)) return store::Table();
    const QByteArray name = QFileInfo(path).fileName().toUtf8();
    return program.table(name.constData());
}

}  // namespace reports
