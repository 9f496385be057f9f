#pragma once
// The background-music window ("音乐窗口"): nine radio buttons, each a MIDI
// file of the data folder. "保存设置" plays the chosen one again and again
// (until the music is stopped or another plays) and closes the window; the
// music goes on after it. The choice is not stored anywhere.

#include "utilities/music_player.h"

#include <QString>
#include <QWidget>

#include <memory>

class QLabel;
class QRadioButton;

namespace Ui {
class MusicWindow;
}

namespace utilities {

class MusicWindow : public QWidget {
    Q_OBJECT
public:
    MusicWindow(MusicPlayer& player, QString dataDir, QWidget* parent = nullptr);
    ~MusicWindow() override;

    void save();  // 保存设置

    // 单选框k, k = 1 to 9.
    QRadioButton* musicButton(int k) const;
    // The k of the selected button, 0 when none is.
    int selected() const;
    // Above the buttons: the name of the tune chosen.
    QLabel* tuneLabel() const { return tuneLabel_; }

private:
    MusicPlayer& player_;
    QString dataDir_;
    std::unique_ptr<Ui::MusicWindow> ui_;
    QLabel* tuneLabel_ = nullptr;
};

}  // namespace utilities
