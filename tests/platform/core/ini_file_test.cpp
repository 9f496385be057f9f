#include "platform/core/ini_file.h"

#include "platform/core/encoding.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using platform::IniFile;

namespace {
class IniFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path = dir.path() + QStringLiteral("/khda.ini");
    QByteArray bytes() const {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
    void put(const QByteArray& b) {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(b);
    }
};
}  // namespace

TEST_F(IniFileTest, MissingFileSectionOrKeyReadsEmpty) {
    IniFile ini(path);
    EXPECT_EQ(ini.read("jbxx", "gsmc"), QString());
    EXPECT_FALSE(ini.hasKey("jbxx", "gsmc"));
    put("[other]\r\ngsmc=x\r\n[jbxx]\r\ngsdz=y\r\n");
    EXPECT_EQ(ini.read("jbxx", "gsmc"), QString());
    EXPECT_EQ(ini.read("jbxx", "gsdz"), QStringLiteral("y"));
    EXPECT_EQ(ini.read("nosuch", "gsdz"), QString());
}

TEST_F(IniFileTest, WritesGbkAndReadsBack) {
    IniFile ini(path);
    ASSERT_TRUE(ini.write("jbxx", "gsmc", QString::fromUtf8("北京某某科技有限公司")));
    ASSERT_TRUE(ini.write("jbxx", "gsdz", QString::fromUtf8("海淀区")));
    ASSERT_TRUE(ini.write("jbxx", "gsmc", QString::fromUtf8("上海公司")));  // replaces
    EXPECT_EQ(ini.read("jbxx", "gsmc"), QString::fromUtf8("上海公司"));
    EXPECT_EQ(ini.read("JBXX", "GSDZ"), QString::fromUtf8("海淀区"));
    EXPECT_EQ(bytes(), platform::toGbk(QString::fromUtf8("[jbxx]\r\ngsmc=上海公司\r\ngsdz=海淀区\r\n")));
}

// A settings file saved by an editor as UTF-8 with a byte order mark keeps
// its section and its text, and the next write turns it into GBK with one
// section (not a second [jbxx] after a section nobody could find).
TEST_F(IniFileTest, AFileSavedAsUtf8WithAMarkReadsRightAndIsWrittenBackAsGbk) {
    put("\xEF\xBB\xBF" + QStringLiteral("[jbxx]\r\ngsmc=北京恒通贸易有限公司\r\ngsdz=海淀区\r\n").toUtf8());
    IniFile ini(path);
    EXPECT_EQ(ini.read("jbxx", "gsmc"), QStringLiteral("北京恒通贸易有限公司"));
    ASSERT_TRUE(ini.write("jbxx", "lxr", QStringLiteral("王五")));
    EXPECT_EQ(bytes(), platform::toGbk(QStringLiteral(
                           "[jbxx]\r\ngsmc=北京恒通贸易有限公司\r\ngsdz=海淀区\r\nlxr=王五\r\n")));
}

TEST_F(IniFileTest, NewKeyGoesIntoItsOwnSection) {
    put("[a]\r\nx=1\r\n\r\n[b]\r\ny=2\r\n");
    IniFile ini(path);
    ASSERT_TRUE(ini.write("a", "z", "3"));
    EXPECT_EQ(ini.read("a", "z"), QStringLiteral("3"));
    EXPECT_EQ(ini.read("b", "z"), QString());
    EXPECT_EQ(bytes(), QByteArray("[a]\r\nx=1\r\nz=3\r\n\r\n[b]\r\ny=2\r\n"));
}

TEST_F(IniFileTest, LineBreakInValueCannotCreateKeysOrSections) {
    IniFile ini(path);
    ASSERT_TRUE(ini.write("jbxx", "gsmc", QStringLiteral("name\r\n[evil]\nlxr=injected")));
    EXPECT_EQ(ini.read("evil", "lxr"), QString());
    EXPECT_EQ(ini.read("jbxx", "lxr"), QString());
    EXPECT_TRUE(ini.read("jbxx", "gsmc").startsWith(QStringLiteral("name")));
    EXPECT_FALSE(ini.read("jbxx", "gsmc").contains(QLatin1Char('\n')));
}

TEST_F(IniFileTest, RemoveSectionKeepsTheOthers) {
    put("[jbxx]\r\ngsmc=A\r\ngsdz=B\r\n[keep]\r\nk=v\r\n");
    IniFile ini(path);
    ASSERT_TRUE(ini.removeSection("jbxx"));
    EXPECT_EQ(ini.read("jbxx", "gsmc"), QString());
    EXPECT_EQ(ini.read("keep", "k"), QStringLiteral("v"));
    EXPECT_TRUE(ini.removeSection("nosuch"));
    EXPECT_TRUE(IniFile(dir.path() + "/missing.ini").removeSection("x"));
    EXPECT_FALSE(QFile::exists(dir.path() + "/missing.ini"));
}

TEST_F(IniFileTest, WriteLeavesNoTemporaryFilesAndFailsCleanly) {
    IniFile ini(path);
    ASSERT_TRUE(ini.write("s", "k", "v"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"khda.ini"});
    IniFile bad(dir.path() + "/no/such/folder/x.ini");
    EXPECT_FALSE(bad.write("s", "k", "v"));
}

TEST_F(IniFileTest, ValueWithEqualsAndBlanksAroundKeys) {
    put("[s]\r\n  key  =  a=b  \r\n;comment=1\r\n");
    IniFile ini(path);
    EXPECT_EQ(ini.read("s", "key"), QStringLiteral("a=b"));
    EXPECT_EQ(ini.read("s", ";comment"), QString());
}
