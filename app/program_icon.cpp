#include "app/program_icon.h"

#include <QDir>
#include <QGuiApplication>
#include <QRegularExpression>

namespace app {

QIcon programIcon() {
    // program_16.png, program_32.png ...: every size drawn at build time.
    static const QRegularExpression sized(QStringLiteral("^program_(\\d+)\\.png$"));
    QIcon icon;
    const QDir pictures(QStringLiteral(":/pictures"));
    for (const QString& name : pictures.entryList({QStringLiteral("program_*.png")}, QDir::Files)) {
        const QRegularExpressionMatch match = sized.match(name);
        if (!match.hasMatch()) continue;
        const int size = match.captured(1).toInt();
        icon.addFile(pictures.filePath(name), QSize(size, size));
    }
    return icon;
}

void applyProgramIcon() {
    QGuiApplication::setWindowIcon(programIcon());
    QGuiApplication::setDesktopFileName(kDesktopName);
}

}  // namespace app
