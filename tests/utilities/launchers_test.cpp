#include "utilities/launchers.h"

#include "tests/utilities/env.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using utilities::Accessory;
using utilities::Launch;

struct Expected {
    Accessory accessory;
    QStringList programs;
    const char* status;
};

const Expected kAccessories[] = {
    {Accessory::Calculator,
     {"gnome-calculator", "kcalc", "galculator", "mate-calc", "xcalc"},
     "启动了计算机"},
    {Accessory::TextEditor,
     {"gnome-text-editor", "gedit", "kate", "mousepad", "pluma", "xed"},
     "启动了计事本"},
    {Accessory::Minesweeper, {"gnome-mines", "kmines"}, "启动了扫雷游戏"},
    {Accessory::MediaPlayer, {"vlc", "totem", "celluloid", "parole"}, "启动了听音乐功能"},
    {Accessory::SystemMonitor,
     {"gnome-system-monitor", "plasma-systemmonitor", "xfce4-taskmanager", "lxtask"},
     ""},
};

class LauncherTest : public ::testing::Test {
protected:
    QString bin() const { return dir.path() + "/bin"; }
    QString log() const { return dir.path() + "/log"; }
    void install(const QString& program) {
        ASSERT_TRUE(utilitiestest::writeFakeProgram(bin() + "/" + program, log()));
    }
    void SetUp() override { ASSERT_TRUE(QDir(dir.path()).mkpath("bin")); }
    QTemporaryDir dir;
};

TEST_F(LauncherTest, ProgramsAndStatusTexts) {
    for (const Expected& e : kAccessories) {
        const auto& info = utilities::accessoryInfo(e.accessory);
        EXPECT_EQ(info.programs, e.programs);
        EXPECT_EQ(info.statusText, QString::fromUtf8(e.status));
    }
}

TEST_F(LauncherTest, TheFirstInstalledProgramInOrderIsChosen) {
    for (const Expected& e : kAccessories) {
        // Install from the last to the first: each time the earlier one wins.
        QDir(bin()).removeRecursively();
        QDir().mkpath(bin());
        for (qsizetype i = e.programs.size() - 1; i >= 0; --i) {
            install(e.programs[i]);
            EXPECT_EQ(utilities::findAccessory(e.accessory, bin()), bin() + "/" + e.programs[i]);
        }
    }
}

TEST_F(LauncherTest, StartsOnlyTheFirstInstalledOne) {
    install("kcalc");
    install("xcalc");
    install("gedit");
    const Launch launch = utilities::launchAccessory(Accessory::Calculator, "/nonexistent:" + bin());
    EXPECT_EQ(launch.result, Launch::Started);
    EXPECT_EQ(launch.program, bin() + "/kcalc");
    EXPECT_EQ(utilitiestest::waitForLog(log()), QStringLiteral("kcalc"));
}

TEST_F(LauncherTest, NoneInstalledNamesWhatToInstall) {
    install("gedit");
    const Launch launch = utilities::launchAccessory(Accessory::Minesweeper, bin());
    EXPECT_EQ(launch.result, Launch::NotInstalled);
    EXPECT_TRUE(launch.program.isEmpty());
    EXPECT_EQ(utilities::launchFailureText(Accessory::Minesweeper, launch),
              QStringLiteral("没有找到扫雷游戏程序。请安装以下程序之一：gnome-mines 或 kmines。"));
    EXPECT_EQ(utilities::launchFailureText(Accessory::Calculator, {}),
              QStringLiteral("没有找到计算器程序。请安装以下程序之一：gnome-"
                             "calculator、kcalc、galculator、mate-calc 或 xcalc。"));
    EXPECT_FALSE(QFile::exists(log()));
}

TEST_F(LauncherTest, AProgramThatCannotStartIsSaid) {
    // Executable, but not a program the system can run.
    QFile broken(bin() + "/vlc");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write(
        "\x7f"
        "ELF broken");
    broken.close();
    broken.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    const Launch launch = utilities::launchAccessory(Accessory::MediaPlayer, bin());
    EXPECT_EQ(launch.result, Launch::FailedToStart);
    EXPECT_EQ(utilities::launchFailureText(Accessory::MediaPlayer, launch),
              QStringLiteral("无法启动媒体播放器程序 vlc。"));
}

TEST_F(LauncherTest, OnThisProcessPath) {
    install("lxtask");
    utilitiestest::ScopedEnv path("PATH", bin().toUtf8());
    const Launch launch = utilities::launchAccessory(Accessory::SystemMonitor);
    EXPECT_EQ(launch.result, Launch::Started);
    EXPECT_EQ(utilitiestest::waitForLog(log()), QStringLiteral("lxtask"));
}

}  // namespace
