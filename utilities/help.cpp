#include "utilities/help.h"

#include "platform/core/ini_file.h"
#include "platform/core/system.h"

namespace utilities {

QString helpFile(const QString& runDir) { return runDir + QStringLiteral("/帮助.html"); }

QStringList webBrowserPrograms() {
    return {QStringLiteral("x-www-browser"), QStringLiteral("firefox-esr"),
            QStringLiteral("firefox"),       QStringLiteral("chromium"),
            QStringLiteral("google-chrome"), QStringLiteral("epiphany-browser"),
            QStringLiteral("falkon"),        QStringLiteral("konqueror")};
}

bool webBrowserInstalled(const QString& searchPath) {
    for (const QString& program : webBrowserPrograms())
        if (!platform::findExecutable(program, searchPath).isEmpty()) return true;
    return false;
}

QString noWebBrowserText() {
    return QStringLiteral(
        "没有找到网页浏览器，无法打开帮助。请安装以下程序之一：firefox-esr、chromium 或 epiphany-browser。");
}

AboutLinks readAboutLinks(const QString& dataDir) {
    const platform::IniFile ini(dataDir + QStringLiteral("about.ini"));
    const QString section = QStringLiteral("Links");
    AboutLinks links{ini.read(section, QStringLiteral("ProjectCaption")).trimmed(),
                     ini.read(section, QStringLiteral("ProjectAddress")).trimmed()};
    if (links.projectCaption.isEmpty()) links.projectCaption = links.projectAddress;
    return links;
}

}  // namespace utilities
