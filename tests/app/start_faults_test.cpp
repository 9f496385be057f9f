// The program started on data it cannot use as it is, or on unusual paths and
// settings files:
//
// - a data folder it may not read (mode 000) or not write (mode 0500, files
//   0400), before and after the program has ever run on it: the program
//   says so once and ends, and every file is as it was. The program runs as
//   user 65534 (nobody) when the test runs as root, as a user who meets the
//   protection;
// - a run folder on a path with Chinese characters and blanks: the program
//   starts there, a customer saved through the real form lands in that
//   folder's data/khb.edb, whatever the locale;
// - a settings file (khda.ini) in UTF-8 instead of GBK, or with bytes that
//   are no text at all: nothing crashes, the program shows what it read and
//   writes the file GBK only.
//
// The program runs as a process: the tests' unattended build (its boxes
// answered with the first button and written to standard error), and the
// tests' main-window saver app_save_run.
#include "app/login/login_window.h"
#include "app/main_window.h"
#include "platform/core/encoding.h"
#include "platform/core/ini_file.h"
#include "platform/ui/message_box.h"
#include "program/program.h"
#include "reports/company_info_window.h"
#include "store/record_store.h"
#include "store/tables.h"
#include "tests/support/run_dir.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTest>

#include <functional>
#include <map>

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uid_t kNobody = 65534;
bool runAsRoot() { return ::geteuid() == 0; }

int modeOf(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return -1;
    return int(st.st_mode & 07777);
}

void setMode(const QString& path, int mode) {
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0) << path.toStdString();
}

// Gives a whole tree to nobody (as root only).
void giveToNobody(const QString& root) {
    if (!runAsRoot()) return;
    ASSERT_EQ(::chown(QFile::encodeName(root).constData(), kNobody, kNobody), 0);
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) ASSERT_EQ(::lchown(QFile::encodeName(it.next()).constData(), kNobody, kNobody), 0);
}

using Files = std::map<QString, QByteArray>;

// Every file under folder with its bytes.
Files filesOf(const QString& folder) {
    Files out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        out[QDir(folder).relativeFilePath(path)] =
            f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }
    return out;
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

const QByteArray kCompleteSettings = "[jbxx]\r\ngsmc=x\r\ngsdz=x\r\ngsdh1=x\r\nlxr=x\r\n";

// A run folder with a copy of the unattended program, the shipped SuperUser
// defaults and a data folder holding a region and a customer.
class RunFolder {
public:
    explicit RunFolder(const QString& inside = {}) {
        runDir_ = inside.isEmpty() ? run_.runDir() : run_.runDir() + QLatin1Char('/') + inside;
        EXPECT_TRUE(QDir().mkpath(runDir_ + QStringLiteral("/data")));
        EXPECT_TRUE(QDir().mkpath(configDir()));
        EXPECT_TRUE(QDir().mkpath(runtimeDir()));
        QFile::setPermissions(runtimeDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        EXPECT_TRUE(QFile::copy(QStringLiteral(DORVANE_UNATTENDED), program()));
        QFile::setPermissions(program(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        EXPECT_TRUE(QFile::copy(QStringLiteral(DORVANE_SOURCE_DIR "/data/superuser.ini"),
                                data(QStringLiteral("superuser.ini"))));
    }
    // Record files with a region and a customer, and complete company values.
    void fill() {
        {
            store::RecordStore db;
            db.open(data(QLatin1String(store::kRegionFile)), store::regionLayout())
                .append(
                    {QStringLiteral("北京"), QStringLiteral("bj"), QStringLiteral("一级子项"), QString()});
            store::Values v(store::customer::kFieldCount, QString());
            v[store::customer::Name - 1] = QStringLiteral("甲公司");
            v[store::customer::Region - 1] = QStringLiteral("北京");
            v[store::customer::Photo - 1] = QByteArray();
            db.open(data(QLatin1String(store::kCustomerFile)), store::customerLayout()).append(v);
            db.open(data(QLatin1String(store::kUserFile)), store::userLayout());
            db.open(data(QLatin1String(store::kPersonFile)), store::personLayout());
        }
        writeFile(data(QLatin1String(store::kSettingsFile)), kCompleteSettings);
    }
    QString runDir() const { return runDir_; }
    QString dataDir() const { return runDir_ + QStringLiteral("/data/"); }
    QString data(const QString& name) const { return dataDir() + name; }
    QString program() const { return runDir_ + QStringLiteral("/dorvane-unattended"); }
    QString configDir() const { return run_.runDir() + QStringLiteral("/xdg-config"); }
    QString runtimeDir() const { return run_.runDir() + QStringLiteral("/xdg-runtime"); }
    QString registryFile() const { return configDir() + QStringLiteral("/Dorvane/registry.ini"); }
    QString top() const { return run_.runDir(); }
    // The login window makes the SuperUser values on creation: past the splash.
    bool reachedLogin() const { return QFile::exists(registryFile()); }

private:
    testsupport::TempRunDir run_;
    QString runDir_;
};

class StartFaults : public ::testing::Test {
protected:
    ~StartFaults() override {
        for (QProcess* p : started_) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(10000);
            }
            delete p;
        }
    }

    // Starts executable with the folder's configuration and runtime folders,
    // headless; as nobody when asked and the test runs as root.
    QProcess* start(const RunFolder& folder, const QString& executable, const QStringList& arguments,
                    bool asNobody, const std::map<QString, QString>& extraEnv = {}) {
        auto* p = new QProcess;
        started_.push_back(p);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.configDir());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder.runtimeDir());
        env.insert(QStringLiteral("HOME"), folder.top());
        for (const auto& [k, v] : extraEnv) env.insert(k, v);
        p->setProcessEnvironment(env);
        if (asNobody && runAsRoot()) {
            p->setChildProcessModifier([] {
                if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
                    ::setresuid(kNobody, kNobody, kNobody) != 0)
                    ::_exit(99);
            });
        }
        p->start(executable, arguments);
        EXPECT_TRUE(p->waitForStarted(10000));
        return p;
    }

    // The message boxes the unattended program wrote, one text per box.
    static QString told(QProcess* p) { return QString::fromUtf8(p->readAllStandardError()); }

    std::vector<QProcess*> started_;
};

// --- Data folders the program may not read or write -------------------------

struct FolderCase {
    const char* name;
    int folderMode;
    int fileMode;
    bool usedBefore;      // the program ran on it before: its lock file is there
    const char* blocked;  // what the program names: the folder (empty) or a file in it
};

const FolderCase kFolderCases[] = {
    {"Unreadable", 0000, 0600, false, ""},
    {"UnreadableUsedBefore", 0000, 0600, true, ""},
    {"ReadOnly", 0500, 0400, false, ""},
    {"ReadOnlyUsedBefore", 0500, 0400, true, ""},
    {"ReadOnlyFilesUsedBefore", 0700, 0400, true, "khb.edb"},
};

QString refusal(const QString& path) {
    return QStringLiteral("数据文件夹或其中的文件不能读写，程序不能运行：\n") + path + QLatin1Char('\n');
}

class ProtectedDataFolder : public StartFaults, public ::testing::WithParamInterface<int> {};

TEST_P(ProtectedDataFolder, IsToldOnceAndTheProgramEndsWithEveryFileAsItWas) {
    const FolderCase& c = kFolderCases[GetParam()];
    RunFolder folder;
    folder.fill();
    if (c.usedBefore) writeFile(folder.data(QStringLiteral(".dorvane.lock")), {});
    giveToNobody(folder.top());
    for (const QString& name : QDir(folder.dataDir()).entryList(QDir::Files | QDir::Hidden))
        setMode(folder.data(name), c.fileMode);
    if (c.usedBefore) setMode(folder.data(QStringLiteral(".dorvane.lock")), 0600);
    const Files before = filesOf(folder.dataDir());
    setMode(folder.dataDir(), c.folderMode);

    QProcess* program = start(folder, folder.program(), {}, true);
    const bool ended = program->waitForFinished(30000);
    const QString told = StartFaults::told(program);
    ASSERT_TRUE(ended) << "still running: " << told.toStdString();
    EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program->exitCode(), 0);
    const QString blocked =
        *c.blocked ? folder.data(QLatin1String(c.blocked)) : QDir::cleanPath(folder.dataDir());
    EXPECT_EQ(told.count(refusal(blocked)), 1) << told.toStdString();
    EXPECT_FALSE(told.contains(QStringLiteral("损坏"))) << told.toStdString();
    EXPECT_FALSE(folder.reachedLogin());

    EXPECT_EQ(modeOf(folder.dataDir()), c.folderMode);
    setMode(folder.dataDir(), 0700);
    EXPECT_EQ(filesOf(folder.dataDir()), before);
    for (const QString& name : QDir(folder.dataDir()).entryList(QDir::Files))
        EXPECT_EQ(modeOf(folder.data(name)), c.fileMode) << name.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Start, ProtectedDataFolder, ::testing::Range(0, int(std::size(kFolderCases))),
                         [](const ::testing::TestParamInfo<int>& i) {
                             return std::string(kFolderCases[i.param].name);
                         });

// --- A run folder on a path with Chinese characters and blanks --------------

TEST_F(StartFaults, ARunFolderWithChineseCharactersAndBlanksWorksWhateverTheLocale) {
    RunFolder folder(QStringLiteral("客户 档案/程序 目录"));
    writeFile(folder.data(QLatin1String(store::kSettingsFile)), kCompleteSettings);
    for (const char* locale : {"C", "C.UTF-8"}) {
        SCOPED_TRACE(locale);
        const std::map<QString, QString> env = {{QStringLiteral("LC_ALL"), QString::fromLatin1(locale)},
                                                {QStringLiteral("LANG"), QString::fromLatin1(locale)}};
        // The real start reaches the login and makes its files in that data folder.
        QFile::remove(folder.registryFile());
        QProcess* program = start(folder, folder.program(), {}, false, env);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return folder.reachedLogin() && QFile::exists(folder.data(QLatin1String(store::kUserFile)));
            },
            30000))
            << told(program).toStdString();
        EXPECT_EQ(program->state(), QProcess::Running);
        EXPECT_TRUE(QFile::exists(folder.data(QStringLiteral(".dorvane.lock"))));
        EXPECT_TRUE(QFile::exists(folder.data(QLatin1String(store::kUserFile))));
        program->kill();
        program->waitForFinished(10000);
        EXPECT_EQ(told(program), QString());

        // A customer saved through the main window's form lands in that folder.
        const int run = locale[1] == '\0' ? 1 : 2;
        QProcess* saver = start(folder, QStringLiteral(APP_SAVE_RUN),
                                {folder.runDir(), QString::number(run), QStringLiteral("1")}, false, env);
        ASSERT_TRUE(saver->waitForFinished(30000));
        EXPECT_EQ(saver->exitCode(), 0) << told(saver).toStdString();
        EXPECT_EQ(saver->readAllStandardOutput(), QByteArray("1\n"));
    }
    store::RecordStore db;
    store::Table customers = db.open(folder.data(QLatin1String(store::kCustomerFile)));
    ASSERT_EQ(customers.count(), 2);
    customers.goTo(1);
    EXPECT_EQ(customers.readText(store::customer::Name), QStringLiteral("第1轮客户1"));
    customers.goTo(2);
    EXPECT_EQ(customers.readText(store::customer::Name), QStringLiteral("第2轮客户1"));
    // Nothing went to a folder of a mangled name beside it.
    QStringList top = QDir(folder.top()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    top.sort();
    EXPECT_EQ(top, (QStringList{QStringLiteral("data"), QStringLiteral("run"), QStringLiteral("user"),
                                QStringLiteral("xdg-config"), QStringLiteral("xdg-runtime"),
                                QStringLiteral("客户 档案")}));
    EXPECT_TRUE(QDir(folder.top() + QStringLiteral("/data")).isEmpty());
}

// --- Settings files that are not GBK ----------------------------------------
//
// What the program makes of them (the file is read as GBK unless it starts
// with a UTF-8 byte order mark): a UTF-8 file without the mark reads as other
// Chinese characters, with a replacement
// character where a byte pair is no character; a UTF-8 file with a byte
// order mark (as Notepad saves it) is read as UTF-8, so its values read
// right and the next save makes it GBK; bytes that are
// no text read as replacement characters. In every case the windows start and
// show the same values, and saving the company information writes those
// values back, in the program's encoding, and nothing else changes.

const QByteArray kUtf8Settings =
    QStringLiteral(
        "[jbxx]\r\ngsmc=北京恒通贸易有限公司\r\ngsdz=北京市海淀区中关村大街1号\r\ngsdh1=010-62345678\r\n"
        "gsdh2=010-62345679\r\nlxr=王经理\r\nlxrdh=13900000000\r\n")
        .toUtf8();
const char kNoText[] =
    "[jbxx]\r\ngsmc=\xFF\xFE\x80\x81\x30\r\ngsdz=\x81\r\ngsdh1=\xC3\x28\xA0\r\n"
    "lxr=\x01\x02\r\nlxrdh=\xFE";

struct SettingsCase {
    const char* name;
    QByteArray bytes;
    bool complete;  // the four start-up values all read as something
};

const SettingsCase kSettingsCases[] = {
    {"Utf8", kUtf8Settings, true},
    {"Utf8WithByteOrderMark", QByteArray("\xEF\xBB\xBF") + kUtf8Settings, true},
    {"NoText", QByteArray(kNoText, sizeof kNoText - 1), true},
};

class OddSettingsFile : public ::testing::TestWithParam<int> {
protected:
    testsupport::TempRunDir run;
    platform::ScriptedMessageBoxes boxes;
};

TEST_P(OddSettingsFile, ReadsWithoutACrashShowsOneReadingAndWritesOnlyWhatItShows) {
    const SettingsCase& c = kSettingsCases[GetParam()];
    ASSERT_TRUE(QFile::copy(QStringLiteral(DORVANE_SOURCE_DIR "/data/superuser.ini"),
                            run.data(QStringLiteral("superuser.ini"))));
    const QString settings = run.data(QLatin1String(store::kSettingsFile));
    writeFile(settings, c.bytes);
    const platform::IniFile ini(settings);
    const auto read = [&](const char* key) { return ini.read(QStringLiteral("jbxx"), QLatin1String(key)); };
    app::Program program(run.runDir(), run.registryFile());

    {
        login::LoginWindow login(program);
        login.show();
        const QString label = login.findChild<QLabel*>(QStringLiteral("companyLabel"))->text();
        EXPECT_EQ(label, read("gsmc").isEmpty() ? QStringLiteral("？？？？...") : read("gsmc"));
    }
    program.currentOperator = QStringLiteral("x");
    program.setOperatorLevel(app::OperatorLevel::Advanced);
    boxes.answer(1);  // the company prompt, if any: Cancel
    {
        app::MainWindow main(program);
        EXPECT_EQ(program.companyHeader.name, read("gsmc"));
        EXPECT_EQ(program.companyHeader.address, read("gsdz"));
        EXPECT_EQ(program.companyHeader.phone1, read("gsdh1"));
        EXPECT_EQ(program.companyHeader.contact, read("lxr"));
        EXPECT_EQ(program.companyHeader.complete(), c.complete);
        const auto shown = boxes.take();
        ASSERT_EQ(shown.size(), c.complete ? 0u : 1u);
        if (!c.complete) EXPECT_EQ(shown[0].text, app::MainWindow::incompleteCompanyPrompt());
    }
    QStringList values;
    {
        reports::CompanyInfoWindow window(settings);
        window.show();
        for (int i = 0; i < 6; ++i) {
            values << window.box(i)->text();
            EXPECT_EQ(values.last(), read(app::CompanyInfo::kKeys[std::size_t(i)]));
        }
        window.save();
        EXPECT_TRUE(boxes.take().empty());
    }
    QFile file(settings);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray after = file.readAll();
    // What the program shows now is what it showed before.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(read(app::CompanyInfo::kKeys[std::size_t(i)]), values[i]) << i;
    // Written in the program's encoding: read and written again, the same bytes.
    EXPECT_EQ(platform::toGbk(platform::fromGbk(after)), after);
    // Each line the program wrote is a key of the section and its value.
    const QString text = platform::fromGbk(after);
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(text.contains(QLatin1String(app::CompanyInfo::kKeys[std::size_t(i)]) + QLatin1Char('=') +
                                  values[i] + QStringLiteral("\r\n")))
            << i;
}

INSTANTIATE_TEST_SUITE_P(Start, OddSettingsFile, ::testing::Range(0, int(std::size(kSettingsCases))),
                         [](const ::testing::TestParamInfo<int>& i) {
                             return std::string(kSettingsCases[i.param].name);
                         });

}  // namespace
