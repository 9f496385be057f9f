// The launcher entry and the program icon that run.sh installs for the user,
// and the uninstall command of the README. run.sh runs for real in a copy of
// the checkout whose set-up and build steps are stand-ins (the build tree is
// the one these tests belong to), with HOME, XDG_DATA_HOME and DORVANE_HOME in
// a temporary folder and no display.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

#include <gtest/gtest.h>

namespace {

const QString kSourceDir = QStringLiteral(DORVANE_SOURCE_DIR);
const QString kBuildDir = QStringLiteral(DORVANE_BUILD_TREE);
const QString kPictures = kBuildDir + QStringLiteral("/app/pictures");
const QList<int> kIconSizes = {16, 32, 48, 64, 128, 256};

struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
};

Outcome runProcess(const QString& program, const QStringList& args, const QProcessEnvironment& env = {}) {
    QProcess process;
    if (!env.isEmpty()) process.setProcessEnvironment(env);
    process.start(program, args);
    Outcome result;
    if (!process.waitForFinished(300'000) || process.exitStatus() != QProcess::NormalExit) {
        result.err = QStringLiteral("did not finish: ") + process.errorString();
        return result;
    }
    result.exitCode = process.exitCode();
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The keys of the [Desktop Entry] group, values as written.
QMap<QString, QString> entryKeys(const QString& path) {
    QMap<QString, QString> keys;
    bool inGroup = false;
    for (const QString& line : QString::fromUtf8(readAll(path)).split(u'\n')) {
        if (line.startsWith(u'[')) inGroup = line == QStringLiteral("[Desktop Entry]");
        const qsizetype eq = line.indexOf(u'=');
        if (inGroup && eq > 0) keys.insert(line.left(eq).trimmed(), line.mid(eq + 1));
    }
    return keys;
}

// The escapes of a string value: \s \n \t \r \\.
QString unescapeValue(const QString& value) {
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != u'\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        const QChar next = value[++i];
        if (next == u's')
            out += u' ';
        else if (next == u'n')
            out += u'\n';
        else if (next == u't')
            out += u'\t';
        else if (next == u'r')
            out += u'\r';
        else
            out += next;  // "\\" and anything else
    }
    return out;
}

// The arguments of an Exec value as a desktop splits them: the string escapes
// first, then quoted arguments (where \" \` \$ \\ stand for the character) and
// %% for a percent sign. Nothing when the value breaks the rules.
std::optional<QStringList> execArguments(const QString& value) {
    const QString text = unescapeValue(value);
    QStringList args;
    QString current;
    bool inArgument = false, quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"') {
                quoted = false;
            } else if (c == u'\\') {
                if (i + 1 == text.size() || !QStringLiteral("\"`$\\").contains(text[i + 1]))
                    return std::nullopt;
                current += text[++i];
            } else if (c == u'%') {
                if (i + 1 == text.size() || text[i + 1] != u'%') return std::nullopt;
                current += text[++i];
            } else {
                current += c;
            }
        } else if (c == u' ') {
            if (inArgument) args << current;
            current.clear();
            inArgument = false;
        } else if (c == u'"') {
            quoted = inArgument = true;
        } else {
            // Outside quotes the reserved characters are not allowed.
            if (QStringLiteral("\t\n'\\><~|&;$*?#()`").contains(c)) return std::nullopt;
            if (c == u'%') {
                if (i + 1 == text.size() || text[i + 1] != u'%') return std::nullopt;
                ++i;
            }
            current += c;
            inArgument = true;
        }
    }
    if (quoted) return std::nullopt;
    if (inArgument) args << current;
    return args;
}

Outcome validate(const QString& entry) {
    return runProcess(QStringLiteral("desktop-file-validate"), {entry});
}

QString iconPath(const QString& dataHome, int size) {
    return QStringLiteral("%1/icons/hicolor/%2x%2/apps/dorvane.png").arg(dataHome).arg(size);
}

QString entryPath(const QString& dataHome) {
    return dataHome + QStringLiteral("/applications/dorvane.desktop");
}

// Runs the installer script of run.sh on its own.
Outcome installLauncher(const QString& programDir, const QString& dataHome) {
    return runProcess(QStringLiteral("cmake"),
                      {QStringLiteral("-DPROGRAM_DIR=") + programDir,
                       QStringLiteral("-DDATA_HOME=") + dataHome, QStringLiteral("-DPICTURES=") + kPictures,
                       QStringLiteral("-P"), kSourceDir + QStringLiteral("/desktop/install_launcher.cmake")});
}

// --- The entry on its own ----------------------------------------------------

class LauncherEntry : public ::testing::TestWithParam<const char*> {};

TEST_P(LauncherEntry, ValidatesAndStartsTheProgramOfTheFolder) {
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString programDir = temp.path() + QStringLiteral("/") + QString::fromUtf8(GetParam());
    const QString dataHome = temp.path() + QStringLiteral("/share");
    const Outcome install = installLauncher(programDir, dataHome);
    ASSERT_EQ(install.exitCode, 0) << install.err.toStdString();

    const Outcome check = validate(entryPath(dataHome));
    EXPECT_EQ(check.exitCode, 0) << check.out.toStdString() << check.err.toStdString();
    EXPECT_EQ(check.out + check.err, QString()) << "no warnings either";

    const QMap<QString, QString> keys = entryKeys(entryPath(dataHome));
    const std::optional<QStringList> exec = execArguments(keys.value(QStringLiteral("Exec")));
    ASSERT_TRUE(exec) << keys.value(QStringLiteral("Exec")).toStdString();
    EXPECT_EQ(*exec, QStringList{programDir + QStringLiteral("/dorvane")});
    EXPECT_EQ(unescapeValue(keys.value(QStringLiteral("TryExec"))), programDir + QStringLiteral("/dorvane"));
}

INSTANTIATE_TEST_SUITE_P(ProgramFolders, LauncherEntry,
                         ::testing::Values("Dorvane", "我的 客户档案", "a $HOME `b` \"c\" \\d 100% e;f 'g'"));

TEST(LauncherFiles, NamesTheProgramInChineseUnderOffice) {
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    ASSERT_EQ(installLauncher(temp.path() + QStringLiteral("/Dorvane"), temp.path()).exitCode, 0);
    const QMap<QString, QString> keys = entryKeys(entryPath(temp.path()));
    EXPECT_EQ(keys.value(QStringLiteral("Type")), QStringLiteral("Application"));
    EXPECT_EQ(keys.value(QStringLiteral("Name")), QStringLiteral("Dorvane"));
    EXPECT_EQ(keys.value(QStringLiteral("Name[zh_CN]")), QStringLiteral("客户档案管理"));
    const QString comment = keys.value(QStringLiteral("Comment"));
    EXPECT_TRUE(comment.contains(QRegularExpression(QStringLiteral("^[\\x{4e00}-\\x{9fff}]"))))
        << comment.toStdString();
    EXPECT_TRUE(keys.value(QStringLiteral("Categories")).split(u';').contains(QStringLiteral("Office")));
    EXPECT_EQ(keys.value(QStringLiteral("Icon")), QStringLiteral("dorvane"));
    EXPECT_EQ(keys.value(QStringLiteral("Terminal")), QStringLiteral("false"));
}

TEST(LauncherFiles, TheIconAtEverySizeOfTheTheme) {
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    ASSERT_EQ(installLauncher(temp.path() + QStringLiteral("/Dorvane"), temp.path()).exitCode, 0);
    for (int size : kIconSizes) {
        const QImage icon(iconPath(temp.path(), size), "PNG");
        ASSERT_FALSE(icon.isNull()) << size;
        EXPECT_EQ(icon.size(), QSize(size, size));
        EXPECT_EQ(readAll(iconPath(temp.path(), size)),
                  readAll(kPictures + QStringLiteral("/program_%1.png").arg(size)));
    }
    EXPECT_EQ(QDir(temp.path() + QStringLiteral("/icons/hicolor"))
                  .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                  .size(),
              kIconSizes.size());
}

TEST(LauncherFiles, AProgramFolderWithALineBreakIsRefused) {
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const Outcome install = installLauncher(temp.path() + QStringLiteral("/a\nExec=/bin/evil"), temp.path());
    EXPECT_NE(install.exitCode, 0);
    EXPECT_FALSE(QFile::exists(entryPath(temp.path())));
}

// --- run.sh ------------------------------------------------------------------

// A copy of the checkout: the real run.sh and desktop/, stand-ins for the
// set-up and build scripts, and build/ leading to this build tree.
class Checkout {
public:
    Checkout() {
        ok_ = dir_.isValid() && QDir().mkpath(root() + QStringLiteral("/scripts")) &&
              QDir().mkpath(root() + QStringLiteral("/desktop")) &&
              QFile::copy(kSourceDir + QStringLiteral("/run.sh"), root() + QStringLiteral("/run.sh"));
        for (const char* name : {"dorvane.desktop.in", "install_launcher.cmake"}) {
            const QString file = QStringLiteral("/desktop/") + QString::fromUtf8(name);
            ok_ = ok_ && QFile::copy(kSourceDir + file, root() + file);
        }
        for (const char* name : {"setup.sh", "build.sh"}) {
            const QString script = root() + QStringLiteral("/scripts/") + QString::fromUtf8(name);
            ok_ = ok_ && writeAll(script, "#!/usr/bin/env bash\nexit 0\n") &&
                  QFile::setPermissions(script, QFile::permissions(script) | QFile::ExeOwner);
        }
        ok_ = ok_ && QFile::link(kBuildDir, root() + QStringLiteral("/build"));
    }
    bool ok() const { return ok_; }
    QString root() const { return dir_.path() + QStringLiteral("/checkout"); }
    // A folder beside the checkout for HOME and the rest.
    QString place(const QString& name) const { return dir_.path() + QLatin1Char('/') + name; }

    // run.sh with this environment: no display, HOME in the temporary folder,
    // XDG_DATA_HOME and DORVANE_HOME as given (unset when nothing).
    Outcome runSh(const std::optional<QString>& xdgDataHome, const std::optional<QString>& dorvaneHome,
                  const QStringList& arguments = {}) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_DATA_HOME", "DORVANE_HOME"})
            env.remove(QString::fromUtf8(name));
        env.insert(QStringLiteral("HOME"), home());
        if (xdgDataHome) env.insert(QStringLiteral("XDG_DATA_HOME"), *xdgDataHome);
        if (dorvaneHome) env.insert(QStringLiteral("DORVANE_HOME"), *dorvaneHome);
        return runProcess(QStringLiteral("bash"), QStringList{root() + QStringLiteral("/run.sh")} + arguments,
                          env);
    }
    QString home() const { return place(QStringLiteral("home")); }

private:
    QTemporaryDir dir_;
    bool ok_ = false;
};

struct Placement {
    const char* name;
    std::optional<QString> xdgDataHome;  // relative to the temporary folder unless it is "relative"
    std::optional<QString> dorvaneHome;  // relative to the temporary folder
    QString expectedDataHome;            // relative to the temporary folder
    QString expectedProgramDir;          // relative to the temporary folder
};

class RunSh : public ::testing::TestWithParam<Placement> {};

TEST_P(RunSh, InstallsTheLauncherThenStopsWithoutADisplay) {
    const Checkout checkout;
    ASSERT_TRUE(checkout.ok());
    const Placement& p = GetParam();
    std::optional<QString> xdg, program;
    if (p.xdgDataHome)
        xdg = *p.xdgDataHome == QStringLiteral("relative") ? QStringLiteral("share")
                                                           : checkout.place(*p.xdgDataHome);
    if (p.dorvaneHome) program = checkout.place(*p.dorvaneHome);
    const QString dataHome = checkout.place(p.expectedDataHome);
    const QString programDir = checkout.place(p.expectedProgramDir);

    const Outcome result = checkout.runSh(xdg, program);
    EXPECT_EQ(result.exitCode, 1) << result.err.toStdString();
    EXPECT_TRUE(result.err.contains(QStringLiteral("needs a desktop session"))) << result.err.toStdString();

    // The program is installed, and the entry starts it.
    EXPECT_TRUE(QFileInfo(programDir + QStringLiteral("/dorvane")).isExecutable());
    const Outcome check = validate(entryPath(dataHome));
    EXPECT_EQ(check.exitCode, 0) << check.out.toStdString() << check.err.toStdString();
    const std::optional<QStringList> exec =
        execArguments(entryKeys(entryPath(dataHome)).value(QStringLiteral("Exec")));
    ASSERT_TRUE(exec);
    EXPECT_EQ(*exec, QStringList{programDir + QStringLiteral("/dorvane")});
    for (int size : kIconSizes) EXPECT_EQ(QImage(iconPath(dataHome, size)).size(), QSize(size, size)) << size;
}

INSTANTIATE_TEST_SUITE_P(
    Places, RunSh,
    ::testing::Values(Placement{"XdgDataHomeAndProgramFolder", QStringLiteral("xdg"),
                                QStringLiteral("我的 客户档案"), QStringLiteral("xdg"),
                                QStringLiteral("我的 客户档案")},
                      Placement{"Defaults", std::nullopt, std::nullopt, QStringLiteral("home/.local/share"),
                                QStringLiteral("home/Dorvane")},
                      Placement{"RelativeXdgDataHomeIsIgnored", QStringLiteral("relative"),
                                QStringLiteral("prog"), QStringLiteral("home/.local/share"),
                                QStringLiteral("prog")}),
    [](const ::testing::TestParamInfo<Placement>& info) { return std::string(info.param.name); });

// --install-only: the same install, then a successful stop instead of the
// program (what CI runs on a clean clone).
TEST(RunShInstallOnly, InstallsTheProgramAndLauncherAndSucceeds) {
    const Checkout checkout;
    ASSERT_TRUE(checkout.ok());
    const QString dataHome = checkout.place(QStringLiteral("xdg"));
    const QString programDir = checkout.place(QStringLiteral("Dorvane"));
    const Outcome result = checkout.runSh(dataHome, programDir, {QStringLiteral("--install-only")});
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_FALSE(result.err.contains(QStringLiteral("needs a desktop session"))) << result.err.toStdString();
    EXPECT_TRUE(result.out.contains(programDir)) << result.out.toStdString();
    // Every program of the install component, the manual and the shipped data.
    for (const char* name : {"dorvane", "dorvane-calendar", "dorvane-backup", "dorvane-export",
                             "dorvane-import", "dorvane-demo"})
        EXPECT_TRUE(QFileInfo(programDir + QLatin1Char('/') + QString::fromUtf8(name)).isExecutable())
            << name;
    EXPECT_TRUE(QFile::exists(programDir + QStringLiteral("/帮助.html")));
    EXPECT_TRUE(QFile::exists(programDir + QStringLiteral("/data/superuser.ini")));
    EXPECT_EQ(validate(entryPath(dataHome)).exitCode, 0);
}

TEST(RunShAgain, ReplacesTheEntryAndIconsAndKeepsTheData) {
    const Checkout checkout;
    ASSERT_TRUE(checkout.ok());
    const QString dataHome = checkout.place(QStringLiteral("xdg"));
    const QString programDir = checkout.place(QStringLiteral("Dorvane"));
    ASSERT_EQ(checkout.runSh(dataHome, programDir).exitCode, 1);
    const QByteArray entry = readAll(entryPath(dataHome));
    ASSERT_FALSE(entry.isEmpty());

    // The user's data: a file of their own, and a shipped file they changed.
    const QByteArray mine = QByteArray("客户档案") + QByteArray("\0\1\2", 3);
    ASSERT_TRUE(writeAll(programDir + QStringLiteral("/data/mine.edb"), mine));
    ASSERT_TRUE(QFile::exists(programDir + QStringLiteral("/data/superuser.ini")));
    ASSERT_TRUE(writeAll(programDir + QStringLiteral("/data/superuser.ini"), "changed by the user\n"));
    // A stale entry and a stale icon.
    ASSERT_TRUE(
        writeAll(entryPath(dataHome), "[Desktop Entry]\nType=Application\nName=Old\nExec=/old/dorvane\n"));
    ASSERT_TRUE(writeAll(iconPath(dataHome, 48), "not a picture"));

    const Outcome again = checkout.runSh(dataHome, programDir);
    EXPECT_EQ(again.exitCode, 1) << again.err.toStdString();
    EXPECT_EQ(readAll(entryPath(dataHome)), entry);
    EXPECT_EQ(QImage(iconPath(dataHome, 48)).size(), QSize(48, 48));
    EXPECT_EQ(readAll(programDir + QStringLiteral("/data/mine.edb")), mine);
    EXPECT_EQ(readAll(programDir + QStringLiteral("/data/superuser.ini")),
              QByteArray("changed by the user\n"));
    // Nothing half-written is left beside the entry.
    EXPECT_EQ(QDir(dataHome + QStringLiteral("/applications")).entryList(QDir::Files),
              QStringList{QStringLiteral("dorvane.desktop")});
}

// --- The README's uninstall command -----------------------------------------

// The one command of the README's Uninstall section: its first indented line.
QString uninstallCommand() {
    const QStringList lines =
        QString::fromUtf8(readAll(kSourceDir + QStringLiteral("/README.md"))).split(u'\n');
    const qsizetype section = lines.indexOf(QStringLiteral("## Uninstall"));
    if (section < 0) return {};
    for (qsizetype i = section + 1; i < lines.size() && !lines[i].startsWith(QStringLiteral("## ")); ++i)
        if (lines[i].startsWith(QStringLiteral("    "))) return lines[i].mid(4);
    return {};
}

TEST(Uninstall, TheReadmeCommandRemovesProgramAndLauncherAndKeepsTheData) {
    const QString command = uninstallCommand();
    ASSERT_FALSE(command.isEmpty()) << "README.md has an Uninstall section with one indented command";

    for (const bool defaults : {true, false}) {
        SCOPED_TRACE(defaults ? "default folders" : "XDG_DATA_HOME and DORVANE_HOME");
        const Checkout checkout;
        ASSERT_TRUE(checkout.ok());
        const QString dataHome = defaults ? checkout.home() + QStringLiteral("/.local/share")
                                          : checkout.place(QStringLiteral("xdg"));
        const QString programDir = defaults ? checkout.home() + QStringLiteral("/Dorvane")
                                            : checkout.place(QStringLiteral("程序 目录"));
        const std::optional<QString> xdg = defaults ? std::nullopt : std::optional<QString>(dataHome);
        const std::optional<QString> program = defaults ? std::nullopt : std::optional<QString>(programDir);
        ASSERT_EQ(checkout.runSh(xdg, program).exitCode, 1);
        ASSERT_TRUE(QFile::exists(entryPath(dataHome)));
        ASSERT_TRUE(writeAll(programDir + QStringLiteral("/data/mine.edb"), "mine"));
        ASSERT_TRUE(writeAll(dataHome + QStringLiteral("/applications/other.desktop"), "other"));
        ASSERT_TRUE(writeAll(checkout.home() + QStringLiteral("/.config/Dorvane/registry.ini"), "values"));

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("XDG_DATA_HOME"));
        env.remove(QStringLiteral("DORVANE_HOME"));
        env.insert(QStringLiteral("HOME"), checkout.home());
        if (xdg) env.insert(QStringLiteral("XDG_DATA_HOME"), *xdg);
        if (program) env.insert(QStringLiteral("DORVANE_HOME"), *program);
        const Outcome removal = runProcess(QStringLiteral("bash"), {QStringLiteral("-c"), command}, env);
        EXPECT_EQ(removal.exitCode, 0) << removal.err.toStdString();

        EXPECT_EQ(QDir(programDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList{QStringLiteral("data")});
        EXPECT_EQ(readAll(programDir + QStringLiteral("/data/mine.edb")), QByteArray("mine"));
        EXPECT_TRUE(QFile::exists(programDir + QStringLiteral("/data/superuser.ini")));
        EXPECT_FALSE(QFile::exists(entryPath(dataHome)));
        for (int size : kIconSizes) EXPECT_FALSE(QFile::exists(iconPath(dataHome, size))) << size;
        EXPECT_EQ(readAll(dataHome + QStringLiteral("/applications/other.desktop")), QByteArray("other"));
        EXPECT_EQ(readAll(checkout.home() + QStringLiteral("/.config/Dorvane/registry.ini")),
                  QByteArray("values"));
    }
}

}  // namespace
