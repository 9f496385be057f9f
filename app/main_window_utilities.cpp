// The main window's side tools: the accessory launchers of "&F.程序", the
// music pop-up and its windows, the help file and the about window.
#include "app/main_window.h"
#include "platform/core/system.h"
#include "platform/ui/message_box.h"
#include "ui_main_window.h"
#include "utilities/about_window.h"
#include "utilities/help.h"
#include "utilities/launchers.h"
#include "utilities/mp3_window.h"
#include "utilities/music_window.h"
#include "utilities/sdl_music_player.h"
#include "utilities/system_info.h"

#include <QFileInfo>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

namespace app {

namespace {

// Shows a window kept in slot, making it first when there is none.
template <typename Make>
void showOnce(QPointer<QWidget>& slot, Make make) {
    if (!slot) {
        slot = make();
        slot->setAttribute(Qt::WA_DeleteOnClose);
    }
    slot->show();
    slot->raise();
    slot->activateWindow();
}

}  // namespace

void MainWindow::connectUtilityActions() {
    auto* player = new utilities::SdlMusicPlayer(this);
    player->setObjectName(QStringLiteral("musicPlayer"));
    musicPlayer_ = player;

    // "&F.程序": the first installed program of each accessory. The status
    // text says what was started, so it is written only when it started.
    const std::pair<QAction*, utilities::Accessory> launchers[] = {
        {ui_->calculatorAction, utilities::Accessory::Calculator},
        {ui_->notepadAction, utilities::Accessory::TextEditor},
        {ui_->minesweeperAction, utilities::Accessory::Minesweeper},
        {ui_->musicMenuAction, utilities::Accessory::MediaPlayer},
    };
    for (const auto& [action, accessory] : launchers) {
        connect(action, &QAction::triggered, this, [this, accessory = accessory] {
            const utilities::Launch launch = utilities::launchAccessory(accessory);
            if (launch.result == utilities::Launch::Started)
                writeStatus(3, utilities::accessoryInfo(accessory).statusText);
            else
                platform::messageBox(utilities::launchFailureText(accessory, launch),
                                     platform::box::Exclamation, QStringLiteral("提示"), this);
        });
    }

    // Music: the MP3 player, the background music and its stop.
    auto openMp3 = [this] {
        showOnce(mp3Window_, [this] { return new utilities::Mp3Window(*musicPlayer_, this); });
    };
    connect(ui_->mp3PlayerAction, &QAction::triggered, this, openMp3);
    connect(ui_->mp3PlayAction, &QAction::triggered, this, openMp3);
    connect(ui_->backgroundMusicAction, &QAction::triggered, this, [this] {
        showOnce(musicWindow_,
                 [this] { return new utilities::MusicWindow(*musicPlayer_, program_.dataDir(), this); });
    });
    auto* stopMusic = new QAction(QStringLiteral("停止背景音乐"), this);
    stopMusic->setObjectName(QStringLiteral("stopMusicAction"));
    ui_->musicPopupMenu->addAction(stopMusic);
    connect(stopMusic, &QAction::triggered, this, [this] { musicPlayer_->stop(); });
    // The tool bar's 听音乐 pops the music menu up under its button.
    connect(ui_->musicAction, &QAction::triggered, this, [this] {
        QWidget* button = toolBar()->widgetForAction(ui_->musicAction);
        const QPoint at = button ? button->mapToGlobal(QPoint(0, button->height())) : QCursor::pos();
        ui_->musicPopupMenu->popup(at);
    });

    // Help: 帮助.html beside the program, opened by the desktop's browser.
    auto openHelp = [this](bool fromMenu) {
        const QString file = utilities::helpFile(program_.runDir());
        QString failure;
        const QString searchPath = platform::executableSearchPath();
        const QString noOpener = QStringLiteral("无法打开帮助文件：没有找到 xdg-open（请安装 xdg-utils）。");
        if (!QFileInfo(file).isFile())
            failure = QStringLiteral("找不到帮助文件：%1").arg(file);
        else if (platform::findExecutable(QStringLiteral("xdg-open"), searchPath).isEmpty())
            failure = noOpener;
        // Without a browser the opener would fail unseen.
        else if (!utilities::webBrowserInstalled(searchPath))
            failure = utilities::noWebBrowserText();
        else if (!platform::openDocument(file))
            failure = noOpener;
        if (!failure.isEmpty()) {
            platform::messageBox(failure, platform::box::Exclamation, QStringLiteral("提示"), this);
            return;
        }
        if (fromMenu) writeStatus(3, QStringLiteral("启动了帮助"));
    };
    connect(ui_->helpMenuAction, &QAction::triggered, this, [openHelp] { openHelp(true); });
    connect(ui_->helpAction, &QAction::triggered, this, [openHelp] { openHelp(false); });

    connect(ui_->aboutAction, &QAction::triggered, this, [this, openHelp] {
        showOnce(aboutWindow_, [this, openHelp] {
            auto* w = new utilities::AboutWindow(utilities::aboutFacts(),
                                                 utilities::readAboutLinks(program_.dataDir()), this);
            connect(w, &utilities::AboutWindow::helpRequested, this, [openHelp] { openHelp(false); });
            return w;
        });
        writeStatus(3, QStringLiteral("启动了关于"));
    });

    for (QAction* a :
         {ui_->calculatorAction, ui_->notepadAction, ui_->minesweeperAction, ui_->musicMenuAction,
          ui_->mp3PlayerAction, ui_->mp3PlayAction, ui_->backgroundMusicAction, ui_->musicAction,
          ui_->helpMenuAction, ui_->helpAction, ui_->aboutAction})
        a->setEnabled(true);
}

}  // namespace app
