#pragma once
// The user manual: 帮助.html beside the program, its pictures in help/.

#include <QString>
#include <QStringList>

namespace utilities {

// runDir + "/帮助.html"
QString helpFile(const QString& runDir);

// The manual is read in a web browser. These names on the search path
// ($PATH form) each mean one is installed (x-www-browser is Debian's name for
// whichever browser the system prefers).
QStringList webBrowserPrograms();
bool webBrowserInstalled(const QString& searchPath);
// What the user is told when none is: which to install.
QString noWebBrowserText();

// The about window's links, from the shipped settings file data/about.ini
// (GBK): the project address may be left empty, and then no link shows.
struct AboutLinks {
    QString projectCaption;  // text of the link
    QString projectAddress;
};
AboutLinks readAboutLinks(const QString& dataDir);

}  // namespace utilities
