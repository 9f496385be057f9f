#include "platform/ui/file_dialog.h"
#include "platform/ui/message_box.h"
#include "utilities/mp3_window.h"
#include "utilities/music_files.h"
#include "utilities/music_window.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace {

using utilities::PlayResult;

// Records what the windows ask of the player.
class FakePlayer : public utilities::MusicPlayer {
public:
    struct Call {
        QString path;
        int loops;
    };
    PlayResult play(const QString& path, int loops) override {
        plays.push_back({path, loops});
        playing = answer == PlayResult::Playing;
        return answer;
    }
    void stop() override {
        ++stops;
        playing = false;
    }
    bool isPlaying() const override { return playing; }

    PlayResult answer = PlayResult::Playing;
    std::vector<Call> plays;
    int stops = 0;
    bool playing = false;
};

template <typename T = QWidget>
T* control(QWidget* w, const char* name) {
    return w->findChild<T*>(QString::fromUtf8(name));
}

class MusicWindowTest : public ::testing::Test {
protected:
    std::unique_ptr<utilities::MusicWindow> open() {
        auto w = std::make_unique<utilities::MusicWindow>(player, QStringLiteral("/run/data/"));
        w->show();
        return w;
    }
    FakePlayer player;
    platform::ScriptedMessageBoxes boxes;
};

TEST_F(MusicWindowTest, DesignedWithNineButtonsNoneSelected) {
    auto w = open();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("音乐窗口"));
    EXPECT_EQ(w->size(), QSize(349, 242));
    for (int k = 1; k <= 9; ++k) {
        QRadioButton* b = w->musicButton(k);
        ASSERT_TRUE(b) << k;
        EXPECT_EQ(b->text(), QStringLiteral("音乐%1").arg(k));
        EXPECT_FALSE(b->isChecked()) << k;
        EXPECT_EQ(b->parentWidget()->objectName(), QStringLiteral("外形框1"));
    }
    EXPECT_EQ(w->selected(), 0);
    EXPECT_EQ(control<QPushButton>(w.get(), "按钮1")->text(), QStringLiteral("保存设置"));
    EXPECT_EQ(control<QPushButton>(w.get(), "按钮2")->text(), QStringLiteral("退出"));
}

TEST_F(MusicWindowTest, TheWindowNamesTheTunes) {
    auto w = open();
    const char* titles[] = {"茉莉花", "欢乐颂",   "送别",       "友谊地久天长", "摇篮曲（勃拉姆斯）",
                            "小星星", "两只老虎", "铃儿响叮当", "念故乡"};
    QLabel* label = w->tuneLabel();
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), QStringLiteral("请选择一首乐曲"));
    for (int k = 1; k <= 9; ++k) {
        const QString title = QString::fromUtf8(titles[k - 1]);
        EXPECT_EQ(utilities::backgroundMusicTitle(k), title) << k;
        EXPECT_EQ(w->musicButton(k)->toolTip(), title) << k;
        QTest::mouseClick(w->musicButton(k), Qt::LeftButton);
        EXPECT_EQ(label->text(), QStringLiteral("乐曲：") + title) << k;
        // The longest name fits the label, inside the window, above the frame.
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width()) << k;
    }
    EXPECT_TRUE(utilities::backgroundMusicTitle(0).isEmpty());
    EXPECT_TRUE(utilities::backgroundMusicTitle(10).isEmpty());
    EXPECT_LE(label->geometry().bottom(), control(w.get(), "外形框1")->geometry().top());
    const QString dir = qEnvironmentVariable("DORVANE_GRAB_DIR");
    if (!dir.isEmpty()) w->grab().save(dir + QStringLiteral("/music_window.png"));
}

TEST_F(MusicWindowTest, SaveWithoutASelectionAsksForOneAndStays) {
    auto w = open();
    QTest::mouseClick(control<QPushButton>(w.get(), "按钮1"), Qt::LeftButton);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, QStringLiteral("你没有选中任何背景乐，请选择。"));
    EXPECT_EQ(boxes.boxes()[0].flags, 0);
    EXPECT_EQ(boxes.boxes()[0].title, QStringLiteral("提示"));
    EXPECT_TRUE(player.plays.empty());
    EXPECT_TRUE(w->isVisible());
}

TEST_F(MusicWindowTest, EachSelectionLoopsItsFileAndCloses) {
    const char* files[] = {"51.mid",  "501.mid", "75.mid",  "124.mid", "716.mid",
                           "709.mid", "524.mid", "513.mid", "359.mid"};
    for (int k = 1; k <= 9; ++k) {
        player.plays.clear();
        auto w = open();
        QTest::mouseClick(w->musicButton(k), Qt::LeftButton, {}, QPoint(8, 12));
        EXPECT_EQ(w->selected(), k);
        QTest::mouseClick(control<QPushButton>(w.get(), "按钮1"), Qt::LeftButton);
        ASSERT_EQ(player.plays.size(), 1u) << k;
        EXPECT_EQ(player.plays[0].path, QStringLiteral("/run/data/") + QLatin1String(files[k - 1]));
        EXPECT_EQ(player.plays[0].loops, -1);
        EXPECT_FALSE(w->isVisible()) << k;
        EXPECT_TRUE(player.isPlaying());  // nothing stops it when the window goes
    }
    EXPECT_EQ(player.stops, 0);
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(MusicWindowTest, ExitPlaysNothing) {
    auto w = open();
    w->musicButton(3)->setChecked(true);
    QTest::mouseClick(control<QPushButton>(w.get(), "按钮2"), Qt::LeftButton);
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(player.plays.empty());
}

TEST_F(MusicWindowTest, MusicThatCannotPlayIsSaidAndTheWindowStays) {
    player.answer = PlayResult::NoAudioDevice;
    auto w = open();
    w->musicButton(2)->setChecked(true);
    QTest::mouseClick(control<QPushButton>(w.get(), "按钮1"), Qt::LeftButton);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, QStringLiteral("没有可用的声音设备，无法播放音乐。"));
    EXPECT_TRUE(w->isVisible());
}

class Mp3WindowTest : public ::testing::Test {
protected:
    std::unique_ptr<utilities::Mp3Window> open() {
        auto w = std::make_unique<utilities::Mp3Window>(player);
        w->show();
        return w;
    }
    void click(QWidget* w, const char* name) {
        QTest::mouseClick(control<QPushButton>(w, name), Qt::LeftButton);
    }
    FakePlayer player;
    platform::ScriptedMessageBoxes boxes;
    platform::ScriptedFileDialogs dialogs;
};

TEST_F(Mp3WindowTest, Designed) {
    auto w = open();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("小小MP3播放器"));
    EXPECT_EQ(w->size(), QSize(380, 177));
    EXPECT_EQ(control<QPushButton>(w.get(), "按钮1")->text(), QStringLiteral("···"));
    EXPECT_EQ(control<QPushButton>(w.get(), "按钮2")->text(), QStringLiteral("&P.播放"));
    EXPECT_EQ(control<QPushButton>(w.get(), "按钮4")->text(), QStringLiteral("&S.停止"));
    EXPECT_EQ(control<QPushButton>(w.get(), "按钮3")->text(), QStringLiteral("&X.退出"));
    EXPECT_TRUE(w->pathBox()->text().isEmpty());
}

TEST_F(Mp3WindowTest, AnEmptyPathPlaysNothing) {
    auto w = open();
    click(w.get(), "按钮2");
    EXPECT_TRUE(player.plays.empty());
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(Mp3WindowTest, TheChosenFilePlaysOnceAndStopStopsIt) {
    auto w = open();
    dialogs.choose(QStringLiteral("/音乐/歌.mp3"));
    click(w.get(), "按钮1");
    ASSERT_EQ(dialogs.dialogs().size(), 1u);
    EXPECT_EQ(dialogs.dialogs()[0].title, QStringLiteral("选择MP3文件"));
    EXPECT_EQ(dialogs.dialogs()[0].filter, QStringLiteral("MP3文件(*.mp3)"));
    EXPECT_FALSE(dialogs.dialogs()[0].save);
    EXPECT_EQ(w->pathBox()->text(), QStringLiteral("/音乐/歌.mp3"));
    click(w.get(), "按钮2");
    ASSERT_EQ(player.plays.size(), 1u);
    EXPECT_EQ(player.plays[0].path, QStringLiteral("/音乐/歌.mp3"));
    EXPECT_EQ(player.plays[0].loops, 1);
    click(w.get(), "按钮4");
    EXPECT_EQ(player.stops, 1);
    EXPECT_TRUE(w->isVisible());
}

TEST_F(Mp3WindowTest, CancelKeepsTheTypedPath) {
    auto w = open();
    QTest::keyClicks(w->pathBox(), QStringLiteral("/tmp/a.mp3"));
    dialogs.cancel();
    click(w.get(), "按钮1");
    EXPECT_EQ(w->pathBox()->text(), QStringLiteral("/tmp/a.mp3"));
    click(w.get(), "按钮2");
    ASSERT_EQ(player.plays.size(), 1u);
    EXPECT_EQ(player.plays[0].path, QStringLiteral("/tmp/a.mp3"));
}

TEST_F(Mp3WindowTest, ExitStopsAndCloses) {
    auto w = open();
    w->pathBox()->setText(QStringLiteral("/tmp/a.mp3"));
    click(w.get(), "按钮2");
    click(w.get(), "按钮3");
    EXPECT_EQ(player.stops, 1);
    EXPECT_FALSE(w->isVisible());
}

TEST_F(Mp3WindowTest, AFileThatDoesNotPlayIsSaid) {
    player.answer = PlayResult::FileMissing;
    auto w = open();
    w->pathBox()->setText(QStringLiteral("/tmp/gone.mp3"));
    click(w.get(), "按钮2");
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, QStringLiteral("找不到音乐文件：/tmp/gone.mp3"));
}

}  // namespace
