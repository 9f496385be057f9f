#include "utilities/help.h"

#include "platform/core/ini_file.h"

namespace utilities {

QString helpFile(const QString& runDir) { return runDir + QStringLiteral("/帮助.html"); }

AboutLinks readAboutLinks(const QString& dataDir) {
    const platform::IniFile ini(dataDir + QStringLiteral("about.ini"));
    const QString section = QStringLiteral("Links");
    AboutLinks links{ini.read(section, QStringLiteral("ProjectCaption")).trimmed(),
                     ini.read(section, QStringLiteral("ProjectAddress")).trimmed()};
    if (links.projectCaption.isEmpty()) links.projectCaption = links.projectAddress;
    return links;
}

}  // namespace utilities
