// The per-user files and folders are the user's alone and never followed
// through a link: INI files (the per-user values, the settings file), the
// folders made for them, and the instance locks, one of which lives in the
// data folder.

#include "platform/core/ini_file.h"
#include "platform/core/instance_lock.h"
#include "platform/core/private_folder.h"
#include "platform/core/registry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::IniFile;
using platform::InstanceLock;
using platform::Registry;
using platform::RegistryRoot;

namespace {

int modeOf(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return -1;
    return int(st.st_mode & 07777);
}

bool isLink(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void put(const QString& path, const QByteArray& bytes, int mode) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);
}

void link(const QString& target, const QString& at) {
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()), 0);
}

// Runs the test under the usual lax umask, so that modes come from the code.
class PrivateFiles : public ::testing::Test {
protected:
    PrivateFiles() : previous_(::umask(022)) {}
    ~PrivateFiles() override { ::umask(previous_); }
    QTemporaryDir dir;

private:
    mode_t previous_;
};

const QByteArray kVictim = "[mine]\nkey=value of another file\n";

}  // namespace

TEST_F(PrivateFiles, AnIniFileIsWrittenForTheOwnerAlone) {
    const QString path = dir.filePath(QStringLiteral("khda.ini"));
    IniFile ini(path);
    ASSERT_TRUE(ini.write(QStringLiteral("jbxx"), QStringLiteral("gsmc"), QStringLiteral("公司")));
    EXPECT_EQ(modeOf(path), 0600);
    // An older file readable by others is replaced by one that is not.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    ASSERT_TRUE(ini.write(QStringLiteral("jbxx"), QStringLiteral("lxr"), QStringLiteral("张三")));
    EXPECT_EQ(modeOf(path), 0600);
    EXPECT_EQ(ini.read(QStringLiteral("jbxx"), QStringLiteral("gsmc")), QStringLiteral("公司"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"khda.ini"}));
}

TEST_F(PrivateFiles, AnIniFileInTheFormOfALinkIsNeitherReadNorWrittenThrough) {
    const QString victim = dir.filePath(QStringLiteral("victim.txt"));
    put(victim, kVictim, 0644);
    const QString path = dir.filePath(QStringLiteral("registry.ini"));
    link(victim, path);

    IniFile ini(path);
    EXPECT_EQ(ini.read(QStringLiteral("mine"), QStringLiteral("key")), QString());
    EXPECT_FALSE(ini.hasKey(QStringLiteral("mine"), QStringLiteral("key")));
    ASSERT_TRUE(ini.write(QStringLiteral("HKEY_CURRENT_USER"), QStringLiteral("k"), QStringLiteral("值")));

    // The link was replaced by a file of the owner's; what it pointed to is
    // as it was, bytes and mode.
    EXPECT_FALSE(isLink(path));
    EXPECT_EQ(modeOf(path), 0600);
    EXPECT_EQ(ini.read(QStringLiteral("HKEY_CURRENT_USER"), QStringLiteral("k")), QStringLiteral("值"));
    EXPECT_EQ(bytesOf(victim), kVictim);
    EXPECT_EQ(modeOf(victim), 0644);

    // A dangling link is replaced too, and nothing appears where it pointed.
    const QString other = dir.filePath(QStringLiteral("other.ini"));
    link(dir.filePath(QStringLiteral("planted.txt")), other);
    ASSERT_TRUE(IniFile(other).write(QStringLiteral("s"), QStringLiteral("k"), QStringLiteral("v")));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("planted.txt"))));
    EXPECT_FALSE(isLink(other));
}

TEST_F(PrivateFiles, TheValuesFileIsNotFollowedThroughALink) {
    const QString victim = dir.filePath(QStringLiteral("victim.txt"));
    put(victim, kVictim, 0644);
    const QString folder = dir.filePath(QStringLiteral("config/Dorvane"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/registry.ini");
    link(victim, file);

    Registry reg(file);
    const QString last = QStringLiteral("software\\Dorvane\\用户名");
    EXPECT_FALSE(reg.exists(RegistryRoot::CurrentConfig, QStringLiteral("mine")));
    ASSERT_TRUE(reg.write(RegistryRoot::CurrentConfig, last, QStringLiteral("张三")));
    EXPECT_EQ(Registry(file).read(RegistryRoot::CurrentConfig, last).value(), QStringLiteral("张三"));
    EXPECT_FALSE(isLink(file));
    EXPECT_EQ(modeOf(file), 0600);
    EXPECT_EQ(bytesOf(victim), kVictim);
    EXPECT_EQ(modeOf(victim), 0644);
}

TEST_F(PrivateFiles, TheValuesFolderIsMadeForTheOwnerAlone) {
    const QString file = dir.filePath(QStringLiteral("home/.config/Dorvane/registry.ini"));
    Registry reg(file);
    ASSERT_TRUE(reg.write(RegistryRoot::CurrentUser, QStringLiteral("softwar\\Dorvane\\用户名"),
                          QStringLiteral("a")));
    EXPECT_EQ(modeOf(dir.filePath(QStringLiteral("home"))), 0700);
    EXPECT_EQ(modeOf(dir.filePath(QStringLiteral("home/.config"))), 0700);
    EXPECT_EQ(modeOf(dir.filePath(QStringLiteral("home/.config/Dorvane"))), 0700);
    EXPECT_EQ(modeOf(file), 0600);
    // A folder that was there already keeps its mode.
    const QString existing = dir.filePath(QStringLiteral("shared"));
    ASSERT_TRUE(QDir().mkpath(existing));
    ASSERT_EQ(::chmod(QFile::encodeName(existing).constData(), 0755), 0);
    ASSERT_TRUE(Registry(existing + QStringLiteral("/Dorvane/registry.ini"))
                    .write(RegistryRoot::CurrentUser, QStringLiteral("k"), QStringLiteral("v")));
    EXPECT_EQ(modeOf(existing), 0755);
    EXPECT_EQ(modeOf(existing + QStringLiteral("/Dorvane")), 0700);
}

TEST_F(PrivateFiles, TheDataFolderLockLivesInTheDataFolder) {
    const QString data = dir.filePath(QStringLiteral("run/data/"));
    InstanceLock lock(QStringLiteral(".dorvane"), data);
    EXPECT_EQ(lock.path(), dir.filePath(QStringLiteral("run/data/.dorvane.lock")));
    ASSERT_TRUE(lock.acquire());
    EXPECT_EQ(modeOf(dir.filePath(QStringLiteral("run/data"))), 0700);  // made by the lock
    EXPECT_EQ(modeOf(lock.path()), 0600);
    InstanceLock second(QStringLiteral(".dorvane"), dir.filePath(QStringLiteral("run/data")));
    EXPECT_FALSE(second.acquire());
    lock.release();
    EXPECT_TRUE(second.acquire());
}

TEST_F(PrivateFiles, ALockNamesItsHolderAndItsMakerMayRemoveIt) {
    const QString data = dir.filePath(QStringLiteral("data"));
    InstanceLock lock(QStringLiteral(".dorvane"), data);
    ASSERT_TRUE(lock.acquire());
    EXPECT_TRUE(lock.madeFile());
    InstanceLock second(QStringLiteral(".dorvane"), data);
    EXPECT_FALSE(second.acquire());
    EXPECT_TRUE(second.heldElsewhere());
    // This process's name, as the lock file gives it.
    EXPECT_EQ(second.holder(), QString::fromLocal8Bit(program_invocation_short_name));
    lock.releaseAndRemove();
    EXPECT_FALSE(QFile::exists(lock.path()));
    // The next holder finds no file and makes one; a file that was there is
    // not its own.
    ASSERT_TRUE(second.acquire());
    EXPECT_TRUE(second.madeFile());
    second.release();
    ASSERT_TRUE(lock.acquire());
    EXPECT_FALSE(lock.madeFile());
    EXPECT_EQ(lock.error(), QString());
}

TEST_F(PrivateFiles, ALockFileInTheFormOfALinkIsNeverFollowed) {
    const QString victim = dir.filePath(QStringLiteral("victim.txt"));
    put(victim, kVictim, 0644);
    link(victim, dir.filePath(QStringLiteral("Mervale.lock")));
    InstanceLock lock(QStringLiteral("Mervale"), dir.path());
    EXPECT_FALSE(lock.acquire());
    EXPECT_FALSE(lock.heldElsewhere());
    EXPECT_NE(lock.error(), QString());
    EXPECT_EQ(bytesOf(victim), kVictim);
    // A dangling link does not make the file it points to.
    link(dir.filePath(QStringLiteral("made.txt")), dir.filePath(QStringLiteral(".dorvane.lock")));
    InstanceLock data(QStringLiteral(".dorvane"), dir.path());
    EXPECT_FALSE(data.acquire());
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("made.txt"))));
}

// Without a runtime folder (none set, and the one Qt would make in the
// temporary folder taken by another), the per-user lock goes to the user's
// own configuration folder, never to a fixed name in the temporary folder.
TEST_F(PrivateFiles, WithoutARuntimeFolderTheLockStaysInTheUsersOwnFolder) {
    struct Environment {
        std::vector<std::pair<const char*, QByteArray>> saved;
        void set(const char* name, const QByteArray& value) {
            saved.emplace_back(name, qgetenv(name));
            qputenv(name, value);
        }
        ~Environment() {
            for (const auto& [name, value] : saved) value.isNull() ? qunsetenv(name) : qputenv(name, value);
        }
    } env;
    const QString temporary = dir.filePath(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(temporary));
    const struct passwd* me = ::getpwuid(::geteuid());
    ASSERT_TRUE(me);
    put(temporary + QStringLiteral("/runtime-") + QString::fromLocal8Bit(me->pw_name), "taken", 0644);
    env.set("TMPDIR", QFile::encodeName(temporary));
    env.set("XDG_RUNTIME_DIR", QByteArray());
    env.set("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
    InstanceLock::overrideDefaultFolder(QString());

    EXPECT_EQ(InstanceLock::defaultFolder(), dir.filePath(QStringLiteral("config/Dorvane")));
    InstanceLock lock(QStringLiteral("Mervale"));
    ASSERT_TRUE(lock.acquire());
    EXPECT_EQ(lock.path(), dir.filePath(QStringLiteral("config/Dorvane/Mervale.lock")));
    EXPECT_EQ(modeOf(dir.filePath(QStringLiteral("config"))), 0700);
    EXPECT_FALSE(QFile::exists(temporary + QStringLiteral("/Mervale.lock")));
}

TEST_F(PrivateFiles, AFolderOfTheOwnerIsRestrictedToTheOwner) {
    const QString folder = dir.filePath(QStringLiteral("data"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    EXPECT_TRUE(platform::restrictFolderToOwner(folder));
    EXPECT_EQ(modeOf(folder), 0700);
    EXPECT_TRUE(platform::restrictFolderToOwner(folder));
    EXPECT_FALSE(platform::restrictFolderToOwner(dir.filePath(QStringLiteral("missing"))));
    // A link to a folder is not the folder.
    link(folder, dir.filePath(QStringLiteral("alias")));
    EXPECT_FALSE(platform::restrictFolderToOwner(dir.filePath(QStringLiteral("alias"))));
}
