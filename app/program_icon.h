#pragma once
// The program icon: one picture for every window, the tray and the launcher
// entry (dorvane.desktop, installed by run.sh with the same pictures).

#include <QIcon>
#include <QString>

namespace app {

// The name of the launcher entry (dorvane.desktop) and of the icon in the
// desktop's icon theme.
inline const QString kDesktopName = QStringLiteral("dorvane");

// The program icon at every size it is drawn in (16 to 256 pixels).
QIcon programIcon();

// Gives every window of the program the program icon and ties them to the
// launcher entry, so the desktop shows them under the program's name and icon.
// Needs the QApplication.
void applyProgramIcon();

}  // namespace app
