#include "platform/core/system.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

TEST(System, StartsAProgramDetached) {
    QTemporaryDir dir;
    const QString marker = dir.path() + "/started";
    ASSERT_TRUE(platform::startProgram("/bin/sh", {"-c", "touch '" + marker + "'"}));
    for (int i = 0; i < 100 && !QFile::exists(marker); ++i) QThread::msleep(20);
    EXPECT_TRUE(QFile::exists(marker));
    EXPECT_FALSE(platform::startProgram(dir.path() + "/no-such-program"));
}

TEST(System, DisksAndOsFacts) {
    const auto disks = platform::disks();
    ASSERT_FALSE(disks.empty());
    bool sawRootOfTemp = false;
    for (const auto& d : disks) {
        EXPECT_GE(d.totalBytes, d.freeBytes);
        EXPECT_GT(d.totalBytes, 0);
        if (QDir::tempPath().startsWith(d.root)) sawRootOfTemp = true;
    }
    EXPECT_TRUE(sawRootOfTemp);
    EXPECT_EQ(platform::osFamily(), QStringLiteral("Linux"));
    EXPECT_FALSE(platform::osDescription().isEmpty());
}
