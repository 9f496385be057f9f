#pragma once
// The user manual: 帮助.html beside the program, its pictures in help/.

#include <QString>

namespace utilities {

// runDir + "/帮助.html"
QString helpFile(const QString& runDir);

// The about window's links, from the shipped settings file data/about.ini
// (GBK): the project address may be left empty, and then no link shows.
struct AboutLinks {
    QString projectCaption;  // text of the link
    QString projectAddress;
};
AboutLinks readAboutLinks(const QString& dataDir);

}  // namespace utilities
