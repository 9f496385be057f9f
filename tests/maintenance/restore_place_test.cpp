// Where a restore and the safety copy put their files: a staging folder made
// new inside the data folder for the owner alone, the safety folder inside
// the data folder, neither ever a link nor another account's; nothing of
// the old fixed folders beside the data folder is used, followed or
// removed. A data folder that is a file system of its own restores. And the
// folders of restore and safety copy are never data themselves: no backup,
// verification, restore or initialisation counts or replaces them.
#include "maintenance/backup.h"
#include "maintenance/file_tools.h"
#include "maintenance/initialisation.h"
#include "maintenance/restore.h"
#include "maintenance/safety_copy.h"
#include "maintenance/unpack.h"
#include "store/folder_change.h"
#include "tests/maintenance/data_set.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <map>
#include <set>

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using testsupport::DataSet;
using testsupport::RawBackup;
using testsupport::readAll;
using testsupport::writeAll;

// An account that is not the one running the tests.
constexpr uid_t kOtherAccount = 65534;

QByteArray encoded(const QString& path) { return QFile::encodeName(path); }

struct stat statOf(const QString& path) {
    struct stat st {};
    if (::lstat(encoded(path).constData(), &st) != 0) st.st_mode = 0;
    return st;
}

int modeOf(const QString& path) { return int(statOf(path).st_mode & 07777); }

void makeLink(const QString& target, const QString& at) {
    QDir().mkpath(QFileInfo(at).absolutePath());
    ASSERT_EQ(::symlink(encoded(target).constData(), encoded(at).constData()), 0) << std::strerror(errno);
}

void giveAway(const QString& path) {
    ASSERT_EQ(::lchown(encoded(path).constData(), kOtherAccount, kOtherAccount), 0) << std::strerror(errno);
}

// Runs each test under a lax umask, so that every mode comes from the code.
class RestorePlaceTest : public ::testing::Test {
protected:
    RestorePlaceTest() : previousMask_(::umask(022)) {}
    ~RestorePlaceTest() override { ::umask(previousMask_); }

    QString backupFile() const { return d.path(QStringLiteral("backups/data.wbak")); }
    void changeTheData() {
        d.addCustomer(QStringLiteral("新客户"), QStringLiteral("科技园"));
        writeAll(d.run.data(QStringLiteral("51.mid")), "changed");
        d.program.closeAllTables();
    }
    maintenance::RestoreResult restore(const QString& file, const maintenance::RestoreOptions& options = {}) {
        d.program.closeAllTables();
        return maintenance::restoreBackup(file, d.run.dataDir(), options);
    }

    DataSet d;

private:
    mode_t previousMask_;
};

// --- The old fixed folders beside the data folder -------------------------

TEST_F(RestorePlaceTest, FoldersAnotherAccountMadeBesideTheDataFolderAreNeitherUsedNorChanged) {
    ASSERT_TRUE(maintenance::createBackup(d.run.dataDir(), backupFile()).ok);
    const auto inBackup = d.dataSetHashes();
    changeTheData();
    // Another account's "bak" and "safety" where the data folder's parent is
    // shared: files waiting to be swapped in, and a hard link to a file of
    // its own where a staged customer file would be.
    const QString bak = d.path(QStringLiteral("bak"));
    const QString safety = d.path(QStringLiteral("safety"));
    writeAll(bak + QStringLiteral("/bak/khb.edb"), "the other account's customer file");
    writeAll(bak + QStringLiteral("/own.txt"), "the other account's file");
    ASSERT_EQ(::link(encoded(bak + QStringLiteral("/own.txt")).constData(),
                     encoded(bak + QStringLiteral("/unpacked-khb.edb")).constData()),
              0);
    writeAll(safety + QStringLiteral("/20990101-000000-恢复前.wbak"), "not a safety copy");
    for (const QString& p :
         {bak, bak + QStringLiteral("/bak"), bak + QStringLiteral("/bak/khb.edb"),
          bak + QStringLiteral("/own.txt"), safety, safety + QStringLiteral("/20990101-000000-恢复前.wbak")})
        giveAway(p);
    const auto bakBefore = testsupport::folderHashes(bak);
    const auto safetyBefore = testsupport::folderHashes(safety);

    const maintenance::RestoreResult r = restore(backupFile());
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(d.dataSetHashes(), inBackup);
    EXPECT_EQ(testsupport::folderHashes(bak), bakBefore);
    EXPECT_EQ(testsupport::folderHashes(safety), safetyBefore);
    EXPECT_TRUE(r.safetyCopy.startsWith(d.run.data(QStringLiteral("safety/")))) << r.safetyCopy.toStdString();
    // Every restored file is ours, with one name only.
    for (const QString& f : maintenance::BackupFileList()) {
        const struct stat st = statOf(d.run.data(f));
        EXPECT_EQ(st.st_uid, ::geteuid()) << f.toStdString();
        EXPECT_EQ(st.st_nlink, 1u) << f.toStdString();
    }
}

TEST_F(RestorePlaceTest, ALinkWhereTheOldStagingFolderWasIsNotFollowed) {
    ASSERT_TRUE(maintenance::createBackup(d.run.dataDir(), backupFile()).ok);
    const auto inBackup = d.dataSetHashes();
    changeTheData();
    const QString victim = d.path(QStringLiteral("victim"));
    writeAll(victim + QStringLiteral("/unpacked/keep.txt"), "kept");
    writeAll(victim + QStringLiteral("/replaced/keep.txt"), "kept");
    makeLink(victim, d.path(QStringLiteral("bak")));
    makeLink(victim, d.path(QStringLiteral("safety")));
    const auto victimBefore = testsupport::folderHashes(victim);

    const maintenance::RestoreResult r = restore(backupFile());
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(d.dataSetHashes(), inBackup);
    EXPECT_EQ(testsupport::folderHashes(victim), victimBefore);
}

// --- The safety folder inside the data folder ------------------------------

struct Hostile {
    const char* what;
    void (*plant)(const DataSet& d, const QString& safety, const QString& victim);
};

const Hostile kHostileSafetyFolders[] = {
    {"a link to another folder",
     [](const DataSet&, const QString& safety, const QString& victim) { makeLink(victim, safety); }},
    {"a link to nowhere",
     [](const DataSet&, const QString& safety, const QString& victim) {
         makeLink(victim + QStringLiteral("/absent"), safety);
     }},
    {"a link to the data folder itself",
     [](const DataSet& d, const QString& safety, const QString&) { makeLink(d.run.dataDir(), safety); }},
    {"another account's folder",
     [](const DataSet&, const QString& safety, const QString&) {
         QDir().mkpath(safety);
         giveAway(safety);
     }},
    {"a file",
     [](const DataSet&, const QString& safety, const QString&) { writeAll(safety, "a file of that name"); }},
};

class HostileSafetyFolderTest : public RestorePlaceTest, public ::testing::WithParamInterface<Hostile> {};

TEST_P(HostileSafetyFolderTest, RefusesTheRestoreAndChangesNothing) {
    ASSERT_TRUE(maintenance::createBackup(d.run.dataDir(), backupFile()).ok);
    changeTheData();
    const QString safety = maintenance::safetyFolderFor(d.run.dataDir());
    const QString victim = d.path(QStringLiteral("victim"));
    writeAll(victim + QStringLiteral("/keep.txt"), "kept");
    GetParam().plant(d, safety, victim);
    const auto before = d.dataHashes();
    const auto victimBefore = testsupport::folderHashes(victim);
    const struct stat safetyBefore = statOf(safety);

    const maintenance::RestoreResult r = restore(backupFile());
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.dataChanged);
    EXPECT_TRUE(r.error.contains(QStringLiteral("safety"))) << r.error.toStdString();
    EXPECT_EQ(d.dataHashes(), before);
    EXPECT_EQ(testsupport::folderHashes(victim), victimBefore);
    EXPECT_EQ(statOf(safety).st_mode, safetyBefore.st_mode);
    EXPECT_EQ(statOf(safety).st_uid, safetyBefore.st_uid);

    // A data initialisation needs the same folder, and empties nothing.
    const maintenance::InitialisationResult init = maintenance::initialiseData(d.program);
    EXPECT_FALSE(init.ok);
    d.program.closeAllTables();
    EXPECT_EQ(d.dataHashes(), before);
    EXPECT_EQ(testsupport::folderHashes(victim), victimBefore);
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileSafetyFolderTest, ::testing::ValuesIn(kHostileSafetyFolders),
                         [](const ::testing::TestParamInfo<Hostile>& info) {
                             return "Case" + std::to_string(info.index);
                         });

TEST_F(RestorePlaceTest, AnOwnSafetyFolderOthersMayReadBecomesTheOwnersAlone) {
    const QString safety = maintenance::safetyFolderFor(d.run.dataDir());
    QDir().mkpath(safety);
    ASSERT_EQ(::chmod(encoded(safety).constData(), 0777), 0);
    const maintenance::InitialisationResult c = maintenance::initialiseData(d.program);
    ASSERT_TRUE(c.ok) << c.error.toStdString();
    EXPECT_EQ(modeOf(safety), 0700);
    EXPECT_EQ(modeOf(c.safetyCopy), 0700);
}

// Opening a folder as one's own, case by case.
TEST_F(RestorePlaceTest, OnlyAnOwnRealFolderIsOpenedAsOnesOwn) {
    QTemporaryDir dir;
    const QString base = dir.path();
    QDir().mkpath(base + QStringLiteral("/own"));
    ::chmod(encoded(base + QStringLiteral("/own")).constData(), 0755);
    QDir().mkpath(base + QStringLiteral("/other"));
    giveAway(base + QStringLiteral("/other"));
    makeLink(base + QStringLiteral("/own"), base + QStringLiteral("/link"));
    makeLink(base + QStringLiteral("/nowhere"), base + QStringLiteral("/dangling"));
    writeAll(base + QStringLiteral("/file"), "x");
    const maintenance::Folder parent = maintenance::openFolder(base);
    ASSERT_TRUE(parent.isOpen());
    const struct {
        const char* name;
        bool make;
        bool opens;
        int mode;  // afterwards
    } cases[] = {
        {"own", false, true, 0700},      {"own", true, true, 0700},    {"new", true, true, 0700},
        {"absent", false, false, 0},     {"other", true, false, 0755}, {"link", true, false, 0777},
        {"dangling", true, false, 0777}, {"file", true, false, 0644},
    };
    for (const auto& c : cases) {
        QString error;
        bool made = false;
        const maintenance::Folder f =
            maintenance::openOwnFolder(parent, QLatin1String(c.name), c.make, &error, &made);
        EXPECT_EQ(f.isOpen(), c.opens) << c.name;
        EXPECT_EQ(error.isEmpty(), c.opens) << c.name << ": " << error.toStdString();
        EXPECT_EQ(made, QLatin1String(c.name) == QLatin1String("new")) << c.name;
        EXPECT_EQ(modeOf(base + QLatin1Char('/') + QLatin1String(c.name)), c.mode) << c.name;
    }
    EXPECT_FALSE(QFileInfo::exists(base + QStringLiteral("/nowhere")));
}

// --- Modes -----------------------------------------------------------------

TEST_F(RestorePlaceTest, StagedAndRestoredFilesAreTheOwnersAlone) {
    // Files the program made when others could read them.
    for (const QString& f : maintenance::BackupFileList())
        ASSERT_EQ(::chmod(encoded(d.run.data(f)).constData(), 0644), 0);
    ASSERT_TRUE(maintenance::createBackup(d.run.dataDir(), backupFile()).ok);
    EXPECT_EQ(modeOf(backupFile()), 0600);
    changeTheData();

    // Looks into the staging folder whenever the restore reports progress.
    std::map<QString, int> stagedModes;
    std::set<int> stagingFolderModes;
    maintenance::RestoreOptions options;
    // Up to 45 the backup is being unpacked; after that the staging folder
    // holds the replaced files, which keep their own modes.
    options.progress = [&](int percent) {
        if (percent > 45) return;
        for (const QString& folder : maintenance::stagingFoldersIn(d.run.dataDir())) {
            stagingFolderModes.insert(modeOf(folder));
            QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString p = it.next();
                // Folders in it (the one for replaced files) are its owner's alone.
                if (it.fileInfo().isDir())
                    stagingFolderModes.insert(modeOf(p));
                else
                    stagedModes[QDir(folder).relativeFilePath(p)] = modeOf(p);
            }
        }
    };
    const maintenance::RestoreResult r = restore(backupFile(), options);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(stagingFolderModes, std::set<int>{0700});
    EXPECT_GE(stagedModes.size(), 20u);
    for (const auto& [name, mode] : stagedModes) EXPECT_EQ(mode, 0600) << name.toStdString();
    for (const QString& f : maintenance::BackupFileList())
        EXPECT_EQ(modeOf(d.run.data(f)), 0600) << f.toStdString();
    EXPECT_EQ(modeOf(maintenance::safetyFolderFor(d.run.dataDir())), 0700);
    // The safety copy is the replaced files, with their own modes, in a
    // folder of the owner's alone.
    EXPECT_EQ(modeOf(r.safetyCopy), 0700);
    EXPECT_EQ(modeOf(QDir(r.safetyCopy).filePath(QStringLiteral("khb.edb"))), 0644);
}

// --- Staging and safety folders are not data -------------------------------

TEST_F(RestorePlaceTest, TheFoldersOfRestoreAndSafetyCopyAreNeverData) {
    const QString safety = maintenance::safetyFolderFor(d.run.dataDir());
    const QString earlier = safety + QStringLiteral("/20200101-000000-恢复前");
    ASSERT_TRUE(testsupport::plantSafetyCopy(safety, QFileInfo(earlier).fileName(), 500));
    const QString stale = d.run.data(QStringLiteral(".restore-earlier"));
    writeAll(stale + QStringLiteral("/khb.edb"), readAll(d.run.data(QStringLiteral("khb.edb"))));
    writeAll(stale + QStringLiteral("/replaced/qyb.edb"), "left by an earlier restore");

    // A backup holds the data set and nothing of them.
    const maintenance::BackupResult b = maintenance::createBackup(d.run.dataDir(), backupFile());
    ASSERT_TRUE(b.ok) << b.error.toStdString();
    EXPECT_EQ(b.files, maintenance::BackupFileList());
    EXPECT_EQ(maintenance::readThrough(backupFile()), maintenance::BackupFileList());
    const maintenance::VerifyResult v = maintenance::verifyBackup(backupFile());
    ASSERT_TRUE(v.ok) << v.error.toStdString();
    EXPECT_EQ(v.files.size(), maintenance::BackupFileList().size());

    // A backup whose other entries name them restores the data set only.
    RawBackup raw;
    raw.addDataSet(d.run.dataDir());
    raw.add("bak\\safety\\20990101-000000-x.wbak", "not a safety copy");
    raw.add("safety\\20990101-000000-x.wbak", "not a safety copy");
    raw.add("data\\safety\\20990101-000000-x.wbak", "not a safety copy");
    raw.add("bak\\.restore-earlier\\khb.edb", "not a customer file");
    raw.add("bak\\safety", "not a folder");
    const QString crafted = d.path(QStringLiteral("crafted.wbak"));
    writeAll(crafted, raw.bytes());
    const maintenance::VerifyResult cv = maintenance::verifyBackup(crafted);
    ASSERT_TRUE(cv.ok) << cv.error.toStdString();
    EXPECT_EQ(cv.files.size(), maintenance::BackupFileList().size());
    const auto safetyBefore = testsupport::folderHashes(safety);
    const maintenance::RestoreResult r = restore(crafted);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.restored.size(), maintenance::BackupFileList().size());
    auto safetyAfter = testsupport::folderHashes(safety);
    const QString made = QFileInfo(r.safetyCopy).fileName() + QLatin1Char('/');
    ASSERT_EQ(std::erase_if(safetyAfter, [&made](const auto& e) { return e.first.startsWith(made); }),
              maintenance::BackupFileList().size() + 2);  // the folder itself, and the mark in it
    EXPECT_EQ(safetyAfter, safetyBefore);
    // The staging folder an earlier restore left went first, and the
    // operator is told.
    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_EQ(r.settled, QStringLiteral("清除了 1 个未完成的数据恢复留下的临时文件夹。"));

    // Initialisation's safety copy holds the files it replaced only, and
    // the earlier copies stay.
    const maintenance::InitialisationResult init = maintenance::initialiseData(d.program);
    ASSERT_TRUE(init.ok) << init.error.toStdString();
    d.program.closeAllTables();
    EXPECT_EQ(QDir(init.safetyCopy).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{QLatin1String(store::kSafetyCopyMark), QStringLiteral("bcxx.edb"),
                           QStringLiteral("khb.edb"), QStringLiteral("khb.edt"), QStringLiteral("khda.ini"),
                           QStringLiteral("qyb.edb"), QStringLiteral("yhb.edb")}));
    EXPECT_EQ(maintenance::safetyCopies(safety), (QStringList{init.safetyCopy, r.safetyCopy, earlier}));
}

// --- A data folder on a file system of its own -----------------------------

// Mounts a file system of its own on a folder: a tmpfs where the test may
// mount one, else a bind mount of another folder. Unmounted at the end.
class OwnFileSystem {
public:
    explicit OwnFileSystem(const QString& at) : at_(encoded(at)) {
        QDir().mkpath(at);
        if (::mount("tmpfs", at_.constData(), "tmpfs", 0, "size=64m,mode=0700") == 0) {
            how_ = "tmpfs";
            return;
        }
        const int tmpfsError = errno;
        QDir().mkpath(source_.path());
        if (::mount(encoded(source_.path()).constData(), at_.constData(), nullptr, MS_BIND, nullptr) == 0) {
            how_ = "bind mount";
            return;
        }
        why_ = "no tmpfs (" + std::string(std::strerror(tmpfsError)) + ") and no bind mount (" +
               std::strerror(errno) + ") can be mounted here";
    }
    ~OwnFileSystem() {
        if (!how_.empty()) ::umount2(at_.constData(), MNT_DETACH);
    }
    bool mounted() const { return !how_.empty(); }
    const std::string& how() const { return how_; }
    const std::string& whyNot() const { return why_; }

private:
    QByteArray at_;
    QTemporaryDir source_;
    std::string how_;
    std::string why_;
};

TEST_F(RestorePlaceTest, ADataFolderThatIsAMountPointRestores) {
    ASSERT_TRUE(maintenance::createBackup(d.run.dataDir(), backupFile()).ok);
    const auto inBackup = d.dataSetHashes();
    changeTheData();
    const auto changed = d.dataSetHashes();

    const QString mounted = d.path(QStringLiteral("stick/data/"));
    OwnFileSystem fs(mounted);
    if (!fs.mounted()) GTEST_SKIP() << fs.whyNot();
    std::cout << "[          ] the data folder is a " << fs.how() << '\n';
    for (const QString& f : maintenance::BackupFileList())
        ASSERT_TRUE(QFile::copy(d.run.data(f), mounted + f)) << f.toStdString();
    ASSERT_NE(statOf(mounted).st_dev, statOf(d.path(QStringLiteral("stick"))).st_dev);

    const maintenance::RestoreResult r = maintenance::restoreBackup(backupFile(), mounted);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    for (const QString& f : maintenance::BackupFileList())
        EXPECT_EQ(QCryptographicHash::hash(readAll(mounted + f), QCryptographicHash::Sha256), inBackup.at(f))
            << f.toStdString();
    EXPECT_TRUE(maintenance::stagingFoldersIn(mounted).isEmpty());
    // The safety copy is on the stick as well, and undoes the restore there.
    ASSERT_TRUE(r.safetyCopy.startsWith(mounted)) << r.safetyCopy.toStdString();
    const maintenance::RestoreResult back = maintenance::restoreBackup(r.safetyCopy, mounted);
    ASSERT_TRUE(back.ok) << back.error.toStdString();
    for (const QString& f : maintenance::BackupFileList())
        EXPECT_EQ(QCryptographicHash::hash(readAll(mounted + f), QCryptographicHash::Sha256), changed.at(f))
            << f.toStdString();
}

TEST_F(RestorePlaceTest, ASafetyFolderOnAnotherDiskGetsCopiesOfTheReplacedFiles) {
    ASSERT_TRUE(maintenance::createBackup(d.run.dataDir(), backupFile()).ok);
    const auto inBackup = d.dataSetHashes();
    changeTheData();
    const auto changed = d.dataSetHashes();

    const QString safety = maintenance::safetyFolderFor(d.run.dataDir());
    OwnFileSystem fs(safety);
    if (!fs.mounted()) GTEST_SKIP() << fs.whyNot();
    std::cout << "[          ] the safety folder is a " << fs.how() << '\n';
    ASSERT_NE(statOf(safety).st_dev, statOf(d.run.dataDir()).st_dev);

    const maintenance::RestoreResult r = restore(backupFile());
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(d.dataSetHashes(), inBackup);
    ASSERT_TRUE(r.safetyCopy.startsWith(safety)) << r.safetyCopy.toStdString();
    EXPECT_EQ(statOf(r.safetyCopy).st_dev, statOf(safety).st_dev);
    auto kept = testsupport::folderHashes(r.safetyCopy);
    EXPECT_EQ(kept.erase(QLatin1String(store::kSafetyCopyMark)), 1u);
    EXPECT_EQ(kept, changed);
    EXPECT_TRUE(maintenance::stagingFoldersIn(d.run.dataDir()).isEmpty());

    const maintenance::RestoreResult back = restore(r.safetyCopy);
    ASSERT_TRUE(back.ok) << back.error.toStdString();
    EXPECT_EQ(d.dataSetHashes(), changed);
}

// --- A data folder swapped for a link while a restore runs -----------------

// In a parent folder others may write, the data folder is renamed during the
// restore and a link to another account's folder put in its place: the
// restore goes on in the folder it opened, settings and safety copy
// included, and the other folder is never touched.
TEST_F(RestorePlaceTest, ADataFolderSwappedForALinkMeanwhileIsNotFollowed) {
    ASSERT_TRUE(maintenance::createBackup(d.run.dataDir(), backupFile()).ok);
    const auto inBackup = d.dataSetHashes();
    changeTheData();
    const QString victim = d.path(QStringLiteral("victim"));
    writeAll(victim + QStringLiteral("/khda.ini"), "[database]\nconnection=host=elsewhere dbname=theirs\n");
    writeAll(victim + QStringLiteral("/khb.edb"), "their customers");
    const auto victimBefore = testsupport::folderHashes(victim);
    const QString data = QDir::cleanPath(d.run.dataDir());
    const QString moved = d.path(QStringLiteral("moved"));

    bool swapped = false;
    maintenance::RestoreOptions options;
    options.progress = [&](int percent) {
        if (swapped || percent < 20) return;
        swapped = QDir().rename(data, moved) &&
                  ::symlink(encoded(victim).constData(), encoded(data).constData()) == 0;
    };
    const maintenance::RestoreResult r = restore(backupFile(), options);
    ASSERT_TRUE(swapped);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(testsupport::folderHashes(victim), victimBefore);
    for (const QString& f : maintenance::BackupFileList())
        EXPECT_EQ(QCryptographicHash::hash(readAll(moved + QLatin1Char('/') + f), QCryptographicHash::Sha256),
                  inBackup.at(f))
            << f.toStdString();
    // The restored settings name no database: this desk has none.
    EXPECT_FALSE(platform::IniFile(moved + QStringLiteral("/khda.ini")).hasKey("database", "connection"));
    const QStringList copies = maintenance::safetyCopies(moved + QStringLiteral("/safety"));
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(readAll(copies.first() + QStringLiteral("/51.mid")), QByteArray("changed"));
}

// --- Pruning touches only what the program made ----------------------------

TEST_F(RestorePlaceTest, PruningLeavesAFolderThatOnlyLooksLikeASafetyCopy) {
    const QString safety = maintenance::safetyFolderFor(d.run.dataDir());
    // The operator's own folder, named like a copy, older than any and big.
    const QString own = safety + QStringLiteral("/20200101-000000-客户照片");
    writeAll(own + QStringLiteral("/photo.jpg"), QByteArray(300000, 'j'));
    writeAll(own + QStringLiteral("/khb.edb"), "a file of the operator's");
    ASSERT_EQ(::chmod(encoded(own).constData(), 0755), 0);
    // And one that carries a mark naming another copy.
    const QString copied = safety + QStringLiteral("/20200102-000000-恢复前");
    writeAll(copied + QLatin1Char('/') + QLatin1String(store::kSafetyCopyMark),
             store::safetyCopyMark(QStringLiteral("20990101-000000-恢复前")));
    const auto ownBefore = testsupport::folderHashes(own);
    // A budget the operator's folder alone would fill: were it counted, the
    // real copies would go.
    ASSERT_TRUE(platform::IniFile(d.program.settingsFile()).write("safety", "SizeBudgetMB", "1"));
    QStringList made;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(maintenance::createBackup(d.run.dataDir(), backupFile()).ok);
        const maintenance::RestoreResult r = restore(backupFile());
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        made.prepend(r.safetyCopy);
        EXPECT_EQ(r.keptCopies.count, i + 1);
    }
    EXPECT_EQ(maintenance::safetyCopies(safety), made);
    maintenance::pruneSafetyCopies(safety, QString(), {1, 0});
    EXPECT_EQ(maintenance::safetyCopies(safety), made.mid(0, 1));
    EXPECT_EQ(testsupport::folderHashes(own), ownBefore);
    EXPECT_EQ(modeOf(own), 0755);
    EXPECT_TRUE(QFileInfo::exists(copied));
}

// --- A folder to restore from, read as it was checked ----------------------

TEST_F(RestorePlaceTest, APipeInTheSourceFolderIsRefusedAtOnce) {
    const QString source = d.path(QStringLiteral("source/"));
    QDir().mkpath(source);
    for (const QString& f : maintenance::BackupFileList())
        if (QFileInfo::exists(d.run.data(f))) ASSERT_TRUE(QFile::copy(d.run.data(f), source + f));
    QFile::remove(source + QStringLiteral("khda.ini"));
    ASSERT_EQ(::mkfifo(encoded(source + QStringLiteral("khda.ini")).constData(), 0600), 0);
    changeTheData();
    const auto before = d.dataHashes();
    // A restore that waited on the pipe would never end: a child runs it,
    // under an alarm.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(20);
        const maintenance::RestoreResult r = maintenance::restoreBackup(source, d.run.dataDir());
        ::_exit(!r.ok && !r.dataChanged && r.error.contains(QStringLiteral("not a plain file")) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "the restore waited on the pipe";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(d.dataHashes(), before);
}

TEST_F(RestorePlaceTest, ASourceFileThatGrowsWhileItIsCopiedIsRefused) {
    const QString source = d.path(QStringLiteral("source/"));
    QDir().mkpath(source);
    for (const QString& f : maintenance::BackupFileList())
        if (QFileInfo::exists(d.run.data(f))) ASSERT_TRUE(QFile::copy(d.run.data(f), source + f));
    changeTheData();
    const auto before = d.dataHashes();
    // The last file copied grows once the first is copied.
    bool grown = false;
    maintenance::RestoreOptions options;
    options.progress = [&](int) {
        if (grown) return;
        QFile last(source + QStringLiteral("75.mid"));
        grown = last.open(QIODevice::Append) && last.write(QByteArray(4096, 'g')) == 4096;
    };
    const maintenance::RestoreResult r = restore(source, options);
    ASSERT_TRUE(grown);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.dataChanged);
    EXPECT_TRUE(r.error.contains(QStringLiteral("grew"))) << r.error.toStdString();
    EXPECT_EQ(d.dataHashes(), before);
}

}  // namespace
