#include "utilities/launchers.h"

#include "platform/core/system.h"

#include <QFileInfo>

namespace utilities {

const AccessoryInfo& accessoryInfo(Accessory accessory) {
    static const AccessoryInfo calculator{QStringLiteral("计算器"),
                                          {"gnome-calculator", "kcalc", "galculator", "mate-calc", "xcalc"},
                                          QStringLiteral("启动了计算机")};
    static const AccessoryInfo editor{QStringLiteral("文本编辑器"),
                                      {"gnome-text-editor", "gedit", "kate", "mousepad", "pluma", "xed"},
                                      QStringLiteral("启动了计事本")};
    static const AccessoryInfo mines{
        QStringLiteral("扫雷游戏"), {"gnome-mines", "kmines"}, QStringLiteral("启动了扫雷游戏")};
    static const AccessoryInfo media{QStringLiteral("媒体播放器"),
                                     {"vlc", "totem", "celluloid", "parole"},
                                     QStringLiteral("启动了听音乐功能")};
    static const AccessoryInfo monitor{
        QStringLiteral("系统监视器"),
        {"gnome-system-monitor", "plasma-systemmonitor", "xfce4-taskmanager", "lxtask"},
        QString()};
    switch (accessory) {
        case Accessory::Calculator:
            return calculator;
        case Accessory::TextEditor:
            return editor;
        case Accessory::Minesweeper:
            return mines;
        case Accessory::MediaPlayer:
            return media;
        case Accessory::SystemMonitor:
            return monitor;
    }
    return calculator;
}

QString findAccessory(Accessory accessory, const QString& searchPath) {
    for (const QString& program : accessoryInfo(accessory).programs) {
        const QString path = platform::findExecutable(program, searchPath);
        if (!path.isEmpty()) return path;
    }
    return {};
}

Launch launchAccessory(Accessory accessory, const QString& searchPath) {
    Launch launch;
    launch.program = findAccessory(accessory, searchPath);
    if (launch.program.isEmpty())
        launch.result = Launch::NotInstalled;
    else
        launch.result = platform::startProgram(launch.program) ? Launch::Started : Launch::FailedToStart;
    return launch;
}

Launch launchAccessory(Accessory accessory) {
    return launchAccessory(accessory, platform::executableSearchPath());
}

QString launchFailureText(Accessory accessory, const Launch& launch) {
    const AccessoryInfo& info = accessoryInfo(accessory);
    if (launch.result == Launch::FailedToStart)
        return QStringLiteral("无法启动%1程序 %2。").arg(info.name, QFileInfo(launch.program).fileName());
    QStringList names = info.programs;
    const QString last = names.takeLast();
    const QString choices =
        names.isEmpty() ? last : names.join(QStringLiteral("、")) + QStringLiteral(" 或 ") + last;
    return QStringLiteral("没有找到%1程序。请安装以下程序之一：%2。").arg(info.name, choices);
}

}  // namespace utilities
