#include "platform/ui/file_dialog.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(FileDialog, ClassicFiltersBecomeQtFilters) {
    struct Case {
        const char* classic;
        const char* qt;
    };
    const Case cases[] = {
        {"图片文件(*.bmp;*.jpg)", "图片文件 (*.bmp *.jpg)"},
        {"备份文件(*.wbak)|所有文件(*.*)", "备份文件 (*.wbak);;所有文件 (*.*)"},
        {"Excel文件|*.xls", "Excel文件 (*.xls)"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(toQtFilter(QString::fromUtf8(c.classic)), QString::fromUtf8(c.qt)) << c.classic;
}

TEST(FileDialog, SeamPlaysPathsAndCancel) {
    ScriptedFileDialogs script;
    script.choose("/tmp/a.jpg");
    script.cancel();
    script.choose("/tmp/export");
    EXPECT_EQ(openFileDialog("请选择相片", "图片文件(*.bmp;*.jpg)"), QStringLiteral("/tmp/a.jpg"));
    EXPECT_EQ(openFileDialog("x", "y"), QString());
    EXPECT_EQ(saveFileDialog("s", "Excel文件(*.xls)", "xls"), QStringLiteral("/tmp/export.xls"));
    EXPECT_EQ(saveFileDialog("s", "f"), QString());  // empty script cancels
    ASSERT_EQ(script.dialogs().size(), 4u);
    EXPECT_FALSE(script.dialogs()[0].save);
    EXPECT_EQ(script.dialogs()[0].title, QString::fromUtf8("请选择相片"));
    EXPECT_TRUE(script.dialogs()[2].save);
    EXPECT_EQ(script.dialogs()[2].defaultExtension, QStringLiteral("xls"));
}

TEST(FileDialog, TheTypeChosenGivesItsOneExtension) {
    struct Case {
        const char* filter;
        const char* ext;
    };
    const Case cases[] = {
        {"Excel 工作簿 (*.xlsx)", "xlsx"},
        {"Microsoft Excel (*.xls)", "xls"},
        {"图片文件 (*.bmp *.jpg)", ""},  // several: none of them
        {"所有文件 (*.*)", ""},
        {"所有文件 (*)", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(filterExtension(QString::fromUtf8(c.filter)), QString::fromUtf8(c.ext)) << c.filter;
}
