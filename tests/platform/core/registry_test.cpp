#include "platform/core/registry.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using platform::Registry;
using platform::RegistryRoot;

TEST(Registry, ValuesAreKeyedByRootAndPath) {
    QTemporaryDir dir;
    Registry reg(dir.path() + "/cfg/Dorvane/registry.ini");
    const QString user = QString::fromUtf8("softwar\\Dorvane\\用户名");
    const QString last = QString::fromUtf8("software\\Dorvane\\用户名");
    EXPECT_FALSE(reg.exists(RegistryRoot::CurrentUser, user));
    EXPECT_FALSE(reg.read(RegistryRoot::CurrentUser, user).has_value());

    ASSERT_TRUE(reg.write(RegistryRoot::CurrentUser, user, "rootadmin"));
    ASSERT_TRUE(reg.write(RegistryRoot::CurrentConfig, last, QString::fromUtf8("张三")));
    EXPECT_EQ(reg.read(RegistryRoot::CurrentUser, user).value(), QStringLiteral("rootadmin"));
    EXPECT_FALSE(reg.exists(RegistryRoot::CurrentConfig, user));
    EXPECT_FALSE(reg.exists(RegistryRoot::CurrentUser, last));
    EXPECT_EQ(Registry(reg.filePath()).read(RegistryRoot::CurrentConfig, last).value(),
              QString::fromUtf8("张三"));

    // An empty value still exists.
    ASSERT_TRUE(reg.write(RegistryRoot::CurrentConfig, last, QString()));
    EXPECT_TRUE(reg.exists(RegistryRoot::CurrentConfig, last));
    EXPECT_EQ(reg.read(RegistryRoot::CurrentConfig, last).value(), QString());

    EXPECT_EQ(QFile::permissions(reg.filePath()) & (QFile::ReadOther | QFile::ReadGroup), 0);
}

TEST(Registry, DefaultPathCanBeMovedForTests) {
    const QString real = Registry::defaultPath();
    EXPECT_TRUE(real.endsWith("/Dorvane/registry.ini"));
    Registry::overrideDefaultPath("/tmp/x/registry.ini");
    EXPECT_EQ(Registry().filePath(), QStringLiteral("/tmp/x/registry.ini"));
    Registry::overrideDefaultPath(QString());
    EXPECT_EQ(Registry::defaultPath(), real);
}

TEST(Registry, ValuesKeepTheirBlanksAndOlderUnquotedValuesRead) {
    QTemporaryDir dir;
    Registry reg(dir.path() + "/registry.ini");
    const QString last = QString::fromUtf8("software\\Dorvane\\用户名");
    for (const QString& value : {QString::fromUtf8(" 张三 "), QString::fromUtf8("\u3000李四"),
                                 QStringLiteral("\"quoted\""), QStringLiteral("  ")}) {
        ASSERT_TRUE(reg.write(RegistryRoot::CurrentConfig, last, value));
        EXPECT_EQ(Registry(reg.filePath()).read(RegistryRoot::CurrentConfig, last).value(), value);
    }
    // A file written before values were quoted.
    QFile f(dir.path() + "/old.ini");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[HKEY_CURRENT_CONFIG]\nold=  rootadmin  \n");
    f.close();
    EXPECT_EQ(Registry(f.fileName()).read(RegistryRoot::CurrentConfig, "old").value(),
              QStringLiteral("rootadmin"));
}
