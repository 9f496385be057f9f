#include "reports/print_columns.h"

#include "store/tables.h"

#include <QFile>
#include <QFileInfo>

namespace reports {

QString printColumnPath(const app::Program& program) {
    return program.dataFile(QLatin1String(store::kPrintColumnFile));
}

namespace {
// Closes the copy in the record store whoever opened it: a table is closed
// when its last use ends.
void closeCopy(app::Program& program) {
    program.holdTable(store::kPrintColumnFile);
    program.releaseTable(store::kPrintColumnFile);
}
}  // namespace

void writePrintColumnCopy(app::Program& program, const QStringList& fieldNames) {
    store::Table customers = program.table(store::kCustomerFile);
    if (fieldNames.isEmpty()) {
        if (!removePrintColumnCopy(program))
            throw store::StoreError(
                QStringLiteral("%1: cannot be removed").arg(printColumnPath(program)).toStdString());
        return;
    }
    customers.copyOut(printColumnPath(program), {}, fieldNames);
}

bool removePrintColumnCopy(app::Program& program) {
    closeCopy(program);
    const QString path = printColumnPath(program);
    const QString companion = store::companionPath(path);
    for (const QString& f : {path, companion})
        if (QFileInfo::exists(f)) QFile::remove(f);
    return !QFileInfo::exists(path) && !QFileInfo::exists(companion);
}

}  // namespace reports
