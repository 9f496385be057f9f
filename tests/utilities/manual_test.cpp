// The user manual beside the program: every picture it shows is there, every
// link inside it leads somewhere, and it covers every window and task.
#include "utilities/music_files.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

QString manualFolder() { return QStringLiteral(DORVANE_SOURCE_DIR "/doc/"); }

QString manual() {
    QFile f(manualFolder() + QStringLiteral("帮助.html"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

TEST(Manual, EveryPictureIsThereAndEveryPictureIsShown) {
    const QString html = manual();
    ASSERT_FALSE(html.isEmpty());
    QSet<QString> shown;
    const QRegularExpression img(QStringLiteral("<img src=\"([^\"]+)\""));
    for (auto it = img.globalMatch(html); it.hasNext();) {
        const QString src = it.next().captured(1);
        EXPECT_TRUE(src.startsWith(QStringLiteral("help/"))) << src.toStdString();
        EXPECT_TRUE(QFile::exists(manualFolder() + src)) << src.toStdString();
        shown.insert(src.mid(5));
    }
    for (const char* picture :
         {"login.png", "main_form.png", "main_browse.png", "region_entry.png", "user_admin.png",
          "add_record.png", "backup.png", "restore.png", "calendar.png", "about.png", "music.png", "mp3.png"})
        EXPECT_TRUE(shown.contains(QLatin1String(picture))) << picture;
    for (const QString& file : QDir(manualFolder() + QStringLiteral("help")).entryList(QDir::Files))
        EXPECT_TRUE(shown.contains(file)) << file.toStdString() << " is not in the manual";
}

TEST(Manual, EveryLinkInsideLeadsToASection) {
    const QString html = manual();
    QSet<QString> ids;
    const QRegularExpression id(QStringLiteral("id=\"([^\"]+)\""));
    for (auto it = id.globalMatch(html); it.hasNext();) ids.insert(it.next().captured(1));
    const QRegularExpression href(QStringLiteral("href=\"#([^\"]+)\""));
    int links = 0;
    for (auto it = href.globalMatch(html); it.hasNext(); ++links) {
        const QString target = it.next().captured(1);
        EXPECT_TRUE(ids.contains(target)) << target.toStdString();
    }
    EXPECT_GE(links, 17);
}

TEST(Manual, CoversEveryWindowAndTask) {
    const QString html = manual();
    const char* topics[] = {
        "rootadmin",    "41352",    "用户管理", "区域录入",   "新增客户",  "拼音简码",     "相片属性",
        "图标显示",     "浏览查询", "查询",     "打印预览",   "另存为PDF", "另存为Excel",  "补充信息",
        "公司基本信息", "数据备份", "数据恢复", "数据初始化", "万年历",    "背景音乐设置", "停止背景音乐",
        "MP3播放器",    "关于",     "系统信息", "计算器",     "扫雷",      "导入客户"};
    for (const char* topic : topics) EXPECT_TRUE(html.contains(QString::fromUtf8(topic))) << topic;
}

TEST(Manual, NamesTheTuneOfEveryMusicButton) {
    const QString html = manual();
    for (int k = 1; k <= utilities::kBackgroundMusicCount; ++k) {
        const QString row = QStringLiteral("<tr><td>音乐%1</td><td>%2</td></tr>")
                                .arg(k)
                                .arg(utilities::backgroundMusicTitle(k));
        EXPECT_TRUE(html.contains(row)) << row.toStdString();
    }
}

}  // namespace
