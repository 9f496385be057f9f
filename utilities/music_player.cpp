#include "utilities/music_player.h"

#include <QDir>

namespace utilities {

QString playFailureText(PlayResult result, const QString& path) {
    const QString shown = QDir::toNativeSeparators(path);
    switch (result) {
        case PlayResult::Playing:
            return {};
        case PlayResult::FileMissing:
            return QStringLiteral("找不到音乐文件：%1").arg(shown);
        case PlayResult::CannotPlay:
            return QStringLiteral("无法播放这个文件：%1").arg(shown);
        case PlayResult::NoSoundFont:
            return QStringLiteral(
                "没有找到MIDI音色库，无法播放背景音乐。请安装 timgm6mb-soundfont 或 fluid-soundfont-gm。");
        case PlayResult::NoAudioDevice:
            return QStringLiteral("没有可用的声音设备，无法播放音乐。");
    }
    return {};
}

}  // namespace utilities
