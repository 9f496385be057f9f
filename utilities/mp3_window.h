#pragma once
// The small MP3 player ("小小MP3播放器"): a file path, typed or chosen, is
// played until "&S.停止" or "&X.退出"; closing the window otherwise leaves it
// playing. It plays on the same music stream as the background music, so
// playing a file ends the background music, and stopping ends either.

#include "utilities/music_player.h"

#include <QWidget>

#include <memory>

class QLineEdit;

namespace Ui {
class Mp3Window;
}

namespace utilities {

class Mp3Window : public QWidget {
    Q_OBJECT
public:
    explicit Mp3Window(MusicPlayer& player, QWidget* parent = nullptr);
    ~Mp3Window() override;

    void chooseFile();  // 按钮1 "···"
    void play();        // 按钮2 "&P.播放"
    void stop();        // 按钮4 "&S.停止"
    void quit();        // 按钮3 "&X.退出"

    QLineEdit* pathBox() const;

private:
    MusicPlayer& player_;
    std::unique_ptr<Ui::Mp3Window> ui_;
};

}  // namespace utilities
