#include "utilities/mp3_window.h"

#include "platform/ui/file_dialog.h"
#include "platform/ui/message_box.h"
#include "ui_mp3_window.h"

namespace utilities {

Mp3Window::Mp3Window(MusicPlayer& player, QWidget* parent)
    : QWidget(parent, Qt::Window), player_(player), ui_(new Ui::Mp3Window) {
    ui_->setupUi(this);
    move(50, 50);
    setFixedSize(size());
    connect(ui_->按钮1, &QPushButton::clicked, this, &Mp3Window::chooseFile);
    connect(ui_->按钮2, &QPushButton::clicked, this, &Mp3Window::play);
    connect(ui_->按钮4, &QPushButton::clicked, this, &Mp3Window::stop);
    connect(ui_->按钮3, &QPushButton::clicked, this, &Mp3Window::quit);
}

Mp3Window::~Mp3Window() = default;

QLineEdit* Mp3Window::pathBox() const { return ui_->编辑框1; }

void Mp3Window::chooseFile() {
    const QString path =
        platform::openFileDialog(QStringLiteral("选择MP3文件"), QStringLiteral("MP3文件(*.mp3)"), {}, this);
    if (!path.isEmpty()) ui_->编辑框1->setText(path);
}

void Mp3Window::play() {
    const QString path = ui_->编辑框1->text();
    if (path.isEmpty()) return;
    const PlayResult result = player_.play(path, 1);
    if (result != PlayResult::Playing)
        platform::messageBox(playFailureText(result, path), platform::box::Exclamation,
                             QStringLiteral("提示"), this);
}

void Mp3Window::stop() { player_.stop(); }

void Mp3Window::quit() {
    player_.stop();
    close();
}

}  // namespace utilities
