// The main window's side tools: accessory launchers, music pop-up and
// windows, help file, about window, and the tool bar buttons around them.
#include "app/main_window.h"
#include "customers/customer_form_page.h"
#include "platform/core/ini_file.h"
#include "tests/app/app_fixture.h"
#include "tests/utilities/env.h"
#include "utilities/about_window.h"
#include "utilities/help.h"
#include "utilities/mp3_window.h"
#include "utilities/music_window.h"
#include "utilities/sdl_music_player.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

namespace {

using utilitiestest::ScopedEnv;

class MainWindowUtilitiesTest : public apptest::AppTest {
protected:
    MainWindowUtilitiesTest() {
        program->currentOperator = QStringLiteral("alice");
        platform::IniFile ini(program->settingsFile());
        for (const char* key : {"gsmc", "gsdz", "gsdh1", "lxr"}) ini.write("jbxx", key, "x");
        QDir().mkpath(bin());
    }

    std::unique_ptr<app::MainWindow> open(int level = 1) {
        program->setOperatorLevel(level == 1 ? app::OperatorLevel::Advanced : app::OperatorLevel::Ordinary);
        auto w = std::make_unique<app::MainWindow>(*program);
        w->show();
        return w;
    }
    static QAction* action(QWidget* w, const char* name) {
        return w->findChild<QAction*>(QLatin1String(name));
    }
    static utilities::SdlMusicPlayer* player(QWidget* w) {
        return w->findChild<utilities::SdlMusicPlayer*>(QStringLiteral("musicPlayer"));
    }
    template <typename T>
    static T* window(QWidget* main) {
        for (T* w : main->findChildren<T*>())
            if (w->isVisible()) return w;
        return nullptr;
    }
    QString bin() const { return tmp.path() + "/bin"; }
    QString log() const { return tmp.path() + "/log"; }
    void install(const char* program) {
        ASSERT_TRUE(utilitiestest::writeFakeProgram(bin() + "/" + program, log()));
    }
    void shipMusic(const char* name) {
        ASSERT_TRUE(QFile::copy(QStringLiteral(DORVANE_SOURCE_DIR "/data/") + name, run.data(name)));
    }

    QTemporaryDir tmp;
};

TEST_F(MainWindowUtilitiesTest, LaunchersStartTheFirstInstalledProgramAndSaySo) {
    for (const char* p : {"xcalc", "galculator", "mousepad", "kmines", "celluloid", "vlc"}) install(p);
    auto w = open();
    struct Case {
        const char* action;
        const char* started;
        const char* status;
    };
    const Case cases[] = {
        {"calculatorAction", "galculator", "启动了计算机"},
        {"notepadAction", "mousepad", "启动了计事本"},
        {"minesweeperAction", "kmines", "启动了扫雷游戏"},
        {"musicMenuAction", "vlc", "启动了听音乐功能"},
    };
    ScopedEnv path("PATH", bin().toUtf8());
    for (const Case& c : cases) {
        QFile::remove(log());
        w->writeStatus(3, QString());
        ASSERT_TRUE(action(w.get(), c.action)->isEnabled()) << c.action;
        action(w.get(), c.action)->trigger();
        EXPECT_EQ(utilitiestest::waitForLog(log()), QLatin1String(c.started)) << c.action;
        EXPECT_EQ(w->statusText(3), QString::fromUtf8(c.status)) << c.action;
    }
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(MainWindowUtilitiesTest, ALauncherWithNothingInstalledSaysWhatToInstall) {
    auto w = open();
    ScopedEnv path("PATH", bin().toUtf8());
    action(w.get(), "notepadAction")->trigger();
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, QStringLiteral("没有找到文本编辑器程序。请安装以下程序之一：gnome-text-"
                                                    "editor、gedit、kate、mousepad、pluma 或 xed。"));
    EXPECT_EQ(boxes.boxes()[0].flags, 48);
    EXPECT_EQ(w->statusText(3), QStringLiteral("启动完毕可以进行操作了"));  // nothing was started
}

TEST_F(MainWindowUtilitiesTest, MusicPopUpHasItsItemsAndTheToolBarShowsIt) {
    auto w = open();
    auto* menu = w->findChild<QMenu*>(QStringLiteral("musicPopupMenu"));
    ASSERT_TRUE(menu);
    QStringList texts;
    for (QAction* a : menu->actions()) texts << a->text();
    EXPECT_EQ(texts, QStringList({"MP3播放", "背景音乐设置", "停止背景音乐"}));
    for (QAction* a : menu->actions()) EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
    QAction* music = action(w.get(), "musicAction");
    ASSERT_TRUE(music->isEnabled());
    music->trigger();
    EXPECT_TRUE(menu->isVisible());
    menu->hide();
}

TEST_F(MainWindowUtilitiesTest, BackgroundMusicPlaysOnAfterItsWindowAndTheMenuStopsIt) {
    ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    shipMusic("51.mid");
    auto w = open();
    action(w.get(), "backgroundMusicAction")->trigger();
    auto* musicWindow = window<utilities::MusicWindow>(w.get());
    ASSERT_TRUE(musicWindow);
    QPointer<QWidget> gone(musicWindow);
    musicWindow->musicButton(1)->setChecked(true);
    QTest::mouseClick(musicWindow->findChild<QPushButton*>(QStringLiteral("按钮1")), Qt::LeftButton);
    EXPECT_TRUE(boxes.boxes().empty());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull()) << "the window is gone";
    ASSERT_TRUE(player(w.get()));
    EXPECT_TRUE(player(w.get())->isPlaying());
    QTest::qWait(200);
    EXPECT_TRUE(player(w.get())->isPlaying());
    action(w.get(), "stopMusicAction")->trigger();
    EXPECT_FALSE(player(w.get())->isPlaying());
}

TEST_F(MainWindowUtilitiesTest, TheMp3WindowsStopEndsTheBackgroundMusic) {
    ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    shipMusic("709.mid");
    auto w = open();
    ASSERT_EQ(player(w.get())->play(run.data("709.mid"), -1), utilities::PlayResult::Playing);
    action(w.get(), "mp3PlayerAction")->trigger();
    auto* mp3 = window<utilities::Mp3Window>(w.get());
    ASSERT_TRUE(mp3);
    QTest::mouseClick(mp3->findChild<QPushButton*>(QStringLiteral("按钮2")), Qt::LeftButton);  // empty path
    EXPECT_TRUE(player(w.get())->isPlaying());
    QTest::mouseClick(mp3->findChild<QPushButton*>(QStringLiteral("按钮4")), Qt::LeftButton);
    EXPECT_FALSE(player(w.get())->isPlaying());
    // The pop-up's MP3播放 shows the same window.
    action(w.get(), "mp3PlayAction")->trigger();
    EXPECT_EQ(window<utilities::Mp3Window>(w.get()), mp3);
}

TEST_F(MainWindowUtilitiesTest, MusicWithoutASoundDeviceIsSaidOnce) {
    ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
    shipMusic("51.mid");
    auto w = open();
    action(w.get(), "backgroundMusicAction")->trigger();
    auto* musicWindow = window<utilities::MusicWindow>(w.get());
    ASSERT_TRUE(musicWindow);
    musicWindow->musicButton(1)->setChecked(true);
    QTest::mouseClick(musicWindow->findChild<QPushButton*>(QStringLiteral("按钮1")), Qt::LeftButton);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, QStringLiteral("没有可用的声音设备，无法播放音乐。"));
    EXPECT_TRUE(musicWindow->isVisible());
    EXPECT_FALSE(player(w.get())->isPlaying());
}

TEST_F(MainWindowUtilitiesTest, HelpOpensTheManualBesideTheProgram) {
    install("xdg-open");
    install("firefox-esr");
    auto w = open();
    ScopedEnv path("PATH", bin().toUtf8());
    // No manual: said, and no status.
    action(w.get(), "helpMenuAction")->trigger();
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text,
              QStringLiteral("找不到帮助文件：") + run.runDir() + QStringLiteral("/帮助.html"));
    EXPECT_EQ(w->statusText(3), QStringLiteral("启动完毕可以进行操作了"));

    QFile manual(run.runDir() + "/帮助.html");
    ASSERT_TRUE(manual.open(QIODevice::WriteOnly));
    manual.close();
    action(w.get(), "helpMenuAction")->trigger();
    EXPECT_EQ(utilitiestest::waitForLog(log()), QStringLiteral("xdg-open ") + run.runDir() + "/帮助.html");
    EXPECT_EQ(w->statusText(3), QStringLiteral("启动了帮助"));

    // The tool bar's 帮助 opens it without the status text.
    QFile::remove(log());
    w->writeStatus(3, QStringLiteral("x"));
    action(w.get(), "helpAction")->trigger();
    EXPECT_EQ(utilitiestest::waitForLog(log()), QStringLiteral("xdg-open ") + run.runDir() + "/帮助.html");
    EXPECT_EQ(w->statusText(3), QStringLiteral("x"));
    EXPECT_EQ(boxes.boxes().size(), 1u);
}

TEST_F(MainWindowUtilitiesTest, HelpWithoutXdgOpenIsSaid) {
    QFile manual(run.runDir() + "/帮助.html");
    ASSERT_TRUE(manual.open(QIODevice::WriteOnly));
    manual.close();
    auto w = open();
    ScopedEnv path("PATH", bin().toUtf8());
    action(w.get(), "helpAction")->trigger();
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_TRUE(boxes.boxes()[0].text.contains(QStringLiteral("xdg-utils")));
}

TEST_F(MainWindowUtilitiesTest, HelpWithoutAWebBrowserSaysWhatToInstall) {
    QFile manual(run.runDir() + "/帮助.html");
    ASSERT_TRUE(manual.open(QIODevice::WriteOnly));
    manual.close();
    install("xdg-open");
    auto w = open();
    ScopedEnv path("PATH", bin().toUtf8());
    action(w.get(), "helpMenuAction")->trigger();
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, utilities::noWebBrowserText());
    EXPECT_TRUE(boxes.boxes()[0].text.contains(QStringLiteral("firefox-esr")));
    EXPECT_EQ(boxes.boxes()[0].title, QStringLiteral("提示"));
    EXPECT_FALSE(QFile::exists(log()));  // nothing was started
    EXPECT_EQ(w->statusText(3), QStringLiteral("启动完毕可以进行操作了"));
    // Any one of the browsers (or Debian's x-www-browser) will do.
    for (const QString& browser : utilities::webBrowserPrograms()) {
        const QString dir = tmp.path() + "/only-" + browser;
        QDir().mkpath(dir);
        ASSERT_TRUE(utilitiestest::writeFakeProgram(dir + "/" + browser, log()));
        EXPECT_TRUE(utilities::webBrowserInstalled(dir)) << browser.toStdString();
    }
    EXPECT_FALSE(utilities::webBrowserInstalled(bin()));
    install("x-www-browser");
    boxes.clear();
    action(w.get(), "helpMenuAction")->trigger();
    EXPECT_EQ(utilitiestest::waitForLog(log()), QStringLiteral("xdg-open ") + run.runDir() + "/帮助.html");
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_EQ(w->statusText(3), QStringLiteral("启动了帮助"));
}

TEST_F(MainWindowUtilitiesTest, AboutOpensOneWindowAndItsManualLinkOpensHelp) {
    install("xdg-open");
    install("firefox-esr");
    QFile manual(run.runDir() + "/帮助.html");
    ASSERT_TRUE(manual.open(QIODevice::WriteOnly));
    manual.close();
    auto w = open();
    action(w.get(), "aboutAction")->trigger();
    auto* about = window<utilities::AboutWindow>(w.get());
    ASSERT_TRUE(about);
    EXPECT_EQ(w->statusText(3), QStringLiteral("启动了关于"));
    EXPECT_TRUE(about->findChild<QLabel*>(QStringLiteral("透明标签10"))
                    ->text()
                    .startsWith(QStringLiteral("操作系统是：Linux (")));
    EXPECT_TRUE(about->findChild<QLabel*>(QStringLiteral("透明标签7"))->text().endsWith(QLatin1Char('G')));
    action(w.get(), "aboutAction")->trigger();
    EXPECT_EQ(w->findChildren<utilities::AboutWindow*>().size(), 1);

    ScopedEnv path("PATH", bin().toUtf8());
    emit about->findChild<QLabel*>(QStringLiteral("超级链接框1"))->linkActivated(QStringLiteral("help:"));
    EXPECT_EQ(utilitiestest::waitForLog(log()), QStringLiteral("xdg-open ") + run.runDir() + "/帮助.html");
}

TEST_F(MainWindowUtilitiesTest, ToolBarHasItsNineButtonsInOrder) {
    auto w = open();
    QStringList texts;
    for (QAction* a : w->toolBar()->actions()) texts << a->text();
    EXPECT_EQ(texts, QStringList({"添加记录", "新增用户", "添加区域", "信息设置", "打印", "上一条记录",
                                  "下一条记录", "听音乐", "帮助"}));
    for (const char* name : {"addUserAction", "addRegionAction", "previousRecordAction", "nextRecordAction",
                             "musicAction", "helpAction"})
        EXPECT_TRUE(action(w.get(), name)->isEnabled()) << name;
}

TEST_F(MainWindowUtilitiesTest, StepButtonsOnlySwitchToTheFormForAnOrdinaryOperator) {
    {
        store::Values v(store::customer::kFieldCount, QString());
        v[store::customer::Name - 1] = QStringLiteral("甲公司");
        program->table(store::kCustomerFile).append(v);
        v[store::customer::Name - 1] = QStringLiteral("乙公司");
        program->table(store::kCustomerFile).append(v);
        program->closeAllTables();
    }
    auto w = open(0);
    auto* name = w->customerForm().findChild<QLineEdit*>(QStringLiteral("编辑框1"));
    ASSERT_TRUE(name);
    for (const char* step : {"previousRecordAction", "nextRecordAction"}) {
        w->pageTabs()->setCurrentIndex(3);
        action(w.get(), step)->trigger();
        EXPECT_EQ(w->pageTabs()->currentIndex(), 0) << step;
        EXPECT_TRUE(name->text().isEmpty()) << step << ": no customer shown";
    }
    EXPECT_TRUE(boxes.boxes().empty());
}

}  // namespace
