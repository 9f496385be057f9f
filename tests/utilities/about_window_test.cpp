#include "utilities/about_window.h"

#include "platform/ui/message_box.h"
#include "tests/utilities/env.h"
#include "utilities/scroll_panel.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <gtest/gtest.h>

namespace {

using utilities::AboutWindow;

const utilities::AboutFacts kFacts{QStringLiteral("465.3G"), QStringLiteral("120.0G"),
                                   QStringLiteral("操作系统是：Linux (Debian GNU/Linux 12 (bookworm))")};

class AboutWindowTest : public ::testing::Test {
protected:
    std::unique_ptr<AboutWindow> open(const utilities::AboutLinks& links = {}) {
        auto w = std::make_unique<AboutWindow>(kFacts, links);
        w->show();
        return w;
    }
    template <typename T = QWidget>
    static T* control(QWidget* w, const char* name) {
        return w->findChild<T*>(QString::fromUtf8(name));
    }
    platform::ScriptedMessageBoxes boxes;
};

TEST_F(AboutWindowTest, DesignedWindowWithTheFacts) {
    auto w = open();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("关于"));
    EXPECT_EQ(w->size(), QSize(515, 356));
    EXPECT_EQ(w->pos(), QPoint(50, 50));
    EXPECT_EQ(control<QLabel>(w.get(), "透明标签7")->text(), QStringLiteral("465.3G"));
    EXPECT_EQ(control<QLabel>(w.get(), "透明标签9")->text(), QStringLiteral("120.0G"));
    EXPECT_EQ(control<QLabel>(w.get(), "透明标签10")->text(), kFacts.operatingSystem);
    EXPECT_EQ(control<QPushButton>(w.get(), "系统信息按钮")->text(), QStringLiteral("系统信息"));
    EXPECT_EQ(control<QPushButton>(w.get(), "按钮2")->text(), QStringLiteral("&X.退出"));
    EXPECT_FALSE(control<QLabel>(w.get(), "图片框1")->pixmap().isNull());
    EXPECT_FALSE(control<QLabel>(w.get(), "图片框2")->pixmap().isNull());
    // The first picture leaves the columns where the second box begins.
    EXPECT_LE(control<QLabel>(w.get(), "图片框1")->pixmap().width() + 1,
              control<QLabel>(w.get(), "图片框2")->x());
    EXPECT_EQ(w->scrollLabel()->parentWidget()->objectName(), QStringLiteral("画板1"));
    EXPECT_EQ(w->scrollLabel()->geometry(), QRect(0, 95, 128, 177));
    EXPECT_FALSE(w->scrollLabel()->text().isEmpty());
}

TEST_F(AboutWindowTest, TheScrollLabelRunsUpAndStartsAgainBelow) {
    auto w = open();
    w->scrollTimer().stop();
    std::vector<int> tops = {w->scrollLabel()->y()};
    for (int i = 0; i < 250; ++i) {
        w->scrollStep();
        tops.push_back(w->scrollLabel()->y());
    }
    std::vector<int> expected;
    for (int top = 95; top >= -151; --top) expected.push_back(top);
    for (int top = 290; expected.size() < tops.size(); --top) expected.push_back(top);
    EXPECT_EQ(tops, expected);
    EXPECT_EQ(tops[247], 290);
    EXPECT_EQ(w->scrollLabel()->x(), 0);
}

TEST_F(AboutWindowTest, TimerRunsAt10msStopsOnThePanelAndRestartsAt50ms) {
    auto w = open();
    QTimer& timer = w->scrollTimer();
    EXPECT_EQ(timer.objectName(), QStringLiteral("时钟1"));
    EXPECT_TRUE(timer.isActive());
    EXPECT_EQ(timer.interval(), utilities::kScrollTickMs);
    const int before = w->scrollLabel()->y();
    QTest::qWait(120);
    EXPECT_LT(w->scrollLabel()->y(), before) << "the timer moves the label";

    // The panel takes the focus when clicked: the scroll stops.
    QWidget* panel = control(w.get(), "画板1");
    panel->setFocus(Qt::MouseFocusReason);
    EXPECT_FALSE(timer.isActive());
    const int stopped = w->scrollLabel()->y();
    QTest::qWait(60);
    EXPECT_EQ(w->scrollLabel()->y(), stopped);

    // Moving over the panel or a button does not restart it ...
    QTest::mouseMove(panel, QPoint(20, 20));
    QTest::mouseMove(control(w.get(), "按钮2"), QPoint(5, 5));
    EXPECT_FALSE(timer.isActive());
    // ... moving over the window's own surface does, every 50 ms.
    QTest::mouseMove(w.get(), QPoint(200, 240));
    EXPECT_TRUE(timer.isActive());
    EXPECT_EQ(timer.interval(), utilities::kScrollMovedTickMs);
}

TEST_F(AboutWindowTest, AClickOnTheWindowsSurfaceClosesIt) {
    auto w = open();
    QTest::mouseClick(control(w.get(), "画板1"), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(w->isVisible()) << "a click on the panel is not on the window's surface";
    QTest::mouseClick(w.get(), Qt::RightButton, {}, QPoint(200, 240));
    EXPECT_TRUE(w->isVisible());
    QTest::mouseClick(w.get(), Qt::LeftButton, {}, QPoint(200, 240));
    EXPECT_FALSE(w->isVisible());
}

TEST_F(AboutWindowTest, ExitButtonCloses) {
    auto w = open();
    QTest::mouseClick(control<QPushButton>(w.get(), "按钮2"), Qt::LeftButton);
    EXPECT_FALSE(w->isVisible());
}

TEST_F(AboutWindowTest, SystemInformationStartsTheFirstInstalledMonitor) {
    QTemporaryDir dir;
    const QString log = dir.path() + "/log";
    ASSERT_TRUE(utilitiestest::writeFakeProgram(dir.path() + "/xfce4-taskmanager", log));
    ASSERT_TRUE(utilitiestest::writeFakeProgram(dir.path() + "/lxtask", log));
    auto w = open();
    {
        utilitiestest::ScopedEnv path("PATH", dir.path().toUtf8());
        QTest::mouseClick(control<QPushButton>(w.get(), "系统信息按钮"), Qt::LeftButton);
    }
    EXPECT_EQ(utilitiestest::waitForLog(log), QStringLiteral("xfce4-taskmanager"));
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(AboutWindowTest, SystemInformationWithoutAMonitorSaysWhatToInstall) {
    QTemporaryDir dir;
    auto w = open();
    utilitiestest::ScopedEnv path("PATH", dir.path().toUtf8());
    QTest::mouseClick(control<QPushButton>(w.get(), "系统信息按钮"), Qt::LeftButton);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text,
              QStringLiteral(
                  "没有找到系统监视器程序。请安装以下程序之一：gnome-system-monitor、plasma-systemmonitor、"
                  "xfce4-taskmanager 或 lxtask。"));
    EXPECT_EQ(boxes.boxes()[0].title, QStringLiteral("提示"));
    EXPECT_TRUE(w->isVisible());
}

TEST_F(AboutWindowTest, TheManualLinkAsksForTheHelpFile) {
    auto w = open();
    QSignalSpy help(w.get(), &AboutWindow::helpRequested);
    QLabel* link = control<QLabel>(w.get(), "超级链接框1");
    EXPECT_TRUE(link->text().contains(QStringLiteral("帮助.html")));
    emit link->linkActivated(QStringLiteral("help:"));
    EXPECT_EQ(help.count(), 1);
    EXPECT_EQ(control<QLabel>(w.get(), "透明标签4")->text(), QStringLiteral("使用手册："));
    EXPECT_EQ(control<QLabel>(w.get(), "透明标签5")->text(), QStringLiteral("我的网站："));
}

TEST_F(AboutWindowTest, TheProjectLinkComesFromTheShippedSettings) {
    auto none = open();
    QLabel* empty = control<QLabel>(none.get(), "超级链接框2");
    EXPECT_FALSE(empty->isEnabled());
    EXPECT_FALSE(empty->text().contains(QStringLiteral("<a")));

    QTemporaryDir dir;
    const QString log = dir.path() + "/log";
    ASSERT_TRUE(utilitiestest::writeFakeProgram(dir.path() + "/xdg-open", log));
    auto w = open({QStringLiteral("项目主页"), QStringLiteral("https://example.org/dorvane")});
    QLabel* link = control<QLabel>(w.get(), "超级链接框2");
    EXPECT_TRUE(link->isEnabled());
    EXPECT_TRUE(link->text().contains(QStringLiteral("项目主页")));
    {
        utilitiestest::ScopedEnv path("PATH", dir.path().toUtf8());
        emit link->linkActivated(QStringLiteral("https://example.org/dorvane"));
    }
    EXPECT_EQ(utilitiestest::waitForLog(log), QStringLiteral("xdg-open https://example.org/dorvane"));
    EXPECT_TRUE(boxes.boxes().empty());

    utilitiestest::ScopedEnv path("PATH", (dir.path() + "/nothing").toUtf8());
    emit link->linkActivated(QStringLiteral("https://example.org/dorvane"));
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_TRUE(boxes.boxes()[0].text.contains(QStringLiteral("xdg-utils")));
}

TEST(AboutLinks, ReadFromAboutIni) {
    const auto shipped = utilities::readAboutLinks(QStringLiteral(DORVANE_SOURCE_DIR "/data/"));
    EXPECT_TRUE(shipped.projectAddress.isEmpty() ||
                shipped.projectAddress.startsWith(QStringLiteral("https://")));
    QTemporaryDir dir;
    QFile ini(dir.path() + "/about.ini");
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(
        "[Links]\r\nProjectCaption=\xcf\xee\xc4\xbf\xd6\xf7\xd2\xb3\r\nProjectAddress= https://example.org/p "
        "\r\n");
    ini.close();
    const auto links = utilities::readAboutLinks(dir.path() + "/");
    EXPECT_EQ(links.projectCaption, QStringLiteral("项目主页"));  // GBK on disk
    EXPECT_EQ(links.projectAddress, QStringLiteral("https://example.org/p"));
    EXPECT_TRUE(utilities::readAboutLinks(dir.path() + "/missing/").projectAddress.isEmpty());
}

}  // namespace
