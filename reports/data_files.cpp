#include "reports/data_files.h"

#include "program/program.h"
#include "store/database_table.h"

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
    // A shared table of a data folder whose settings name a database is the
    // database's: there is no file to look for.
    const QString fileName = QFileInfo(path).fileName();
    const bool inDatabase = store::isSharedTable(fileName) && program.sharesTables();
    if (!inDatabase && !QFileInfo::exists(path)) return store::Table();
    const QByteArray name = fileName.toUtf8();
    return program.table(name.constData());
}

}  // namespace reports
