#pragma once
// Desktop accessories started from the "&F.程序" menu and the about window:
// for each, the Linux programs that can serve, tried in order; the first
// one installed is started, detached from this program.

#include <QString>
#include <QStringList>

namespace utilities {

enum class Accessory { Calculator, TextEditor, Minesweeper, MediaPlayer, SystemMonitor };

struct AccessoryInfo {
    QString name;          // what the user calls it ("计算器")
    QStringList programs;  // tried in this order
    QString statusText;    // written into the main status bar once started; empty: none
};
const AccessoryInfo& accessoryInfo(Accessory accessory);

// The full path of the first of the accessory's programs found in the
// folders of searchPath ($PATH form); empty when none is installed.
QString findAccessory(Accessory accessory, const QString& searchPath);

struct Launch {
    enum Result { Started, NotInstalled, FailedToStart };
    Result result = NotInstalled;
    QString program;  // the full path tried
};
// Starts the first installed program of the accessory.
Launch launchAccessory(Accessory accessory, const QString& searchPath);
Launch launchAccessory(Accessory accessory);  // on this process's $PATH

// What the user is told when it did not start.
QString launchFailureText(Accessory accessory, const Launch& launch);

}  // namespace utilities
