#include "utilities/music_window.h"

#include "platform/ui/message_box.h"
#include "ui_music_window.h"
#include "utilities/music_files.h"

#include <QLabel>
#include <QRadioButton>

namespace utilities {

MusicWindow::MusicWindow(MusicPlayer& player, QString dataDir, QWidget* parent)
    : QWidget(parent, Qt::Window), player_(player), dataDir_(std::move(dataDir)), ui_(new Ui::MusicWindow) {
    ui_->setupUi(this);
    move(50, 50);
    setFixedSize(size());
    // The buttons keep their short captions; the tune each plays is its tip,
    // and the one chosen is named above them.
    tuneLabel_ = new QLabel(QStringLiteral("请选择一首乐曲"), this);
    tuneLabel_->setObjectName(QStringLiteral("tuneLabel"));
    tuneLabel_->setGeometry(24, 12, 288, 24);
    for (int k = 1; k <= kBackgroundMusicCount; ++k) {
        QRadioButton* button = musicButton(k);
        button->setChecked(false);
        button->setToolTip(backgroundMusicTitle(k));
        connect(button, &QRadioButton::toggled, this, [this, k](bool on) {
            if (on) tuneLabel_->setText(QStringLiteral("乐曲：") + backgroundMusicTitle(k));
        });
    }
    connect(ui_->按钮1, &QPushButton::clicked, this, &MusicWindow::save);
    connect(ui_->按钮2, &QPushButton::clicked, this, &QWidget::close);
}

MusicWindow::~MusicWindow() = default;

QRadioButton* MusicWindow::musicButton(int k) const {
    return findChild<QRadioButton*>(QStringLiteral("单选框%1").arg(k));
}

int MusicWindow::selected() const {
    for (int k = 1; k <= kBackgroundMusicCount; ++k)
        if (musicButton(k)->isChecked()) return k;
    return 0;
}

void MusicWindow::save() {
    const int k = selected();
    if (k == 0) {
        platform::messageBox(QStringLiteral("你没有选中任何背景乐，请选择。"), platform::box::Ok,
                             QStringLiteral("提示"), this);
        return;
    }
    const QString path = dataDir_ + backgroundMusicFile(k);
    const PlayResult result = player_.play(path, -1);
    if (result != PlayResult::Playing) {
        // Nothing plays: the window stays, so another choice can be tried.
        platform::messageBox(playFailureText(result, path), platform::box::Exclamation,
                             QStringLiteral("提示"), this);
        return;
    }
    close();
}

}  // namespace utilities
