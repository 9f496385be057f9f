// Backup and restore of a data folder, without windows: what goes into a
// backup, what comes back, and that a restore either replaces the data set
// or leaves every file of the data folder exactly as it was.
#include "maintenance/backup.h"
#include "maintenance/data_files.h"
#include "maintenance/file_tools.h"
#include "maintenance/initialisation.h"
#include "maintenance/restore.h"
#include "maintenance/safety_copy.h"
#include "maintenance/unpack.h"
#include "tests/maintenance/data_set.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

namespace {

using testsupport::bytesIn;
using testsupport::DataSet;
using testsupport::RawBackup;
using testsupport::readAll;
using testsupport::writeAll;

class BackupRestoreTest : public ::testing::Test {
protected:
    QString backupFile() const { return d.path(QStringLiteral("backups/data.wbak")); }

    maintenance::BackupResult backUp(const QString& target) {
        return maintenance::createBackup(d.run.dataDir(), target);
    }
    maintenance::RestoreResult restore(const QString& file) {
        d.program.closeAllTables();
        return maintenance::restoreBackup(file, d.run.dataDir());
    }
    // Changes every kind of file of the data set.
    void changeTheData() {
        d.addCustomer(QStringLiteral("新客户"), QStringLiteral("科技园"));
        d.program.table(store::kRegionFile).clear();
        platform::IniFile(d.program.settingsFile()).write("jbxx", "gsmc", QStringLiteral("改了"));
        writeAll(d.run.data(QStringLiteral("51.mid")), "changed");
        QFile::remove(d.run.data(QStringLiteral("bqdy.grd")));
        d.program.closeAllTables();
    }
    // The data set's entry names in the order the backup holds them.
    static QList<QByteArray> entryNames(const QString& file) {
        QFile in(file);
        EXPECT_TRUE(in.open(QIODevice::ReadOnly));
        maintenance::BackupReader r(in);
        QList<QByteArray> names;
        for (quint32 i = r.readHeader(); i > 0; --i) {
            names << r.nextEntry().name;
            r.readContent([](const char*, qsizetype) {});
        }
        r.finish();
        return names;
    }
    bool noSafetyCopies() const {
        return maintenance::safetyCopies(maintenance::safetyFolderFor(d.run.dataDir())).isEmpty();
    }

    DataSet d;
};

TEST_F(BackupRestoreTest, EveryFileComesBackByteForByte) {
    const auto before = d.dataSetHashes();
    ASSERT_EQ(before.size(), 21u);
    const maintenance::BackupResult b = backUp(backupFile());
    ASSERT_TRUE(b.ok) << b.error.toStdString();
    EXPECT_TRUE(b.missing.isEmpty());
    EXPECT_EQ(b.files, maintenance::BackupFileList());

    QList<QByteArray> expected;
    for (const QString& f : maintenance::BackupFileList()) expected << "bak\\" + f.toLatin1();
    EXPECT_EQ(entryNames(backupFile()), expected);
    EXPECT_EQ(expected.first(), QByteArray("bak\\khb.edb"));
    EXPECT_EQ(expected.last(), QByteArray("bak\\75.mid"));

    changeTheData();
    ASSERT_NE(d.dataSetHashes(), before);
    // An old journal beside a record file must not meet the restored file.
    writeAll(d.run.data(QStringLiteral("qyb.edb-journal")), QByteArray());
    const maintenance::RestoreResult r = restore(backupFile());
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(d.dataSetHashes(), before);
    EXPECT_FALSE(QFileInfo::exists(d.run.data(QStringLiteral("qyb.edb-journal"))));
    EXPECT_TRUE(r.notInBackup.isEmpty());
    EXPECT_TRUE(maintenance::stagingFoldersIn(d.run.dataDir()).isEmpty());
    // The tables read as they did.
    EXPECT_EQ(d.customerCount(), 2);
    EXPECT_EQ(d.regionCount(), 5);
    EXPECT_EQ(d.field(store::kCustomerFile, 1, store::customer::Photo).toByteArray(),
              QByteArray("\x89PNG-photo", 10));
    EXPECT_EQ(platform::IniFile(d.program.settingsFile()).read("jbxx", "gsmc"),
              QStringLiteral("东方贸易公司"));
}

TEST_F(BackupRestoreTest, RecordFilesAreCopiedWhileTheProgramHoldsThemOpen) {
    d.program.table(store::kCustomerFile);
    d.program.table(store::kRegionFile);
    const auto before = d.dataSetHashes();
    const maintenance::BackupResult b = backUp(backupFile());
    ASSERT_TRUE(b.ok) << b.error.toStdString();
    // The open tables go on working afterwards.
    d.addCustomer(QStringLiteral("又一家"), QStringLiteral("科技园"));
    EXPECT_EQ(d.customerCount(), 3);
    d.program.closeAllTables();
    const QString other = d.path(QStringLiteral("other"));
    QDir().mkpath(other);
    ASSERT_TRUE(maintenance::restoreBackup(backupFile(), other).ok);
    EXPECT_EQ(testsupport::folderHashes(other).size(), 21u);
    for (const auto& [name, hash] : before)
        EXPECT_EQ(testsupport::folderHashes(other)[name], hash) << name.toStdString();
}

TEST_F(BackupRestoreTest, AMissingPersonFileIsSkippedAndNamed) {
    QFile::remove(d.run.data(QStringLiteral("bcxx.edb")));
    const maintenance::BackupResult b = backUp(backupFile());
    ASSERT_TRUE(b.ok) << b.error.toStdString();
    EXPECT_EQ(b.missing, QStringList{QStringLiteral("bcxx.edb")});
    EXPECT_EQ(b.files.size(), 20);
    EXPECT_FALSE(entryNames(backupFile()).contains("bak\\bcxx.edb"));
    EXPECT_TRUE(entryNames(backupFile()).contains("bak\\75.mid"));  // the files after it went in

    // Restoring it replaces the 20 files and leaves the person file of the day.
    d.program.table(store::kPersonFile);  // made anew, empty
    d.program.closeAllTables();
    const QByteArray personFile = readAll(d.run.data(QStringLiteral("bcxx.edb")));
    changeTheData();
    const maintenance::RestoreResult r = restore(backupFile());
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.notInBackup, QStringList{QStringLiteral("bcxx.edb")});
    EXPECT_EQ(readAll(d.run.data(QStringLiteral("bcxx.edb"))), personFile);
    EXPECT_EQ(d.regionCount(), 5);
}

TEST_F(BackupRestoreTest, AnEmptyDataFolderGivesNoBackup) {
    const QString empty = d.path(QStringLiteral("empty/data/"));
    QDir().mkpath(empty);
    const maintenance::BackupResult b = maintenance::createBackup(empty, backupFile());
    EXPECT_FALSE(b.ok);
    EXPECT_EQ(b.missing, maintenance::BackupFileList());
    EXPECT_FALSE(QFile::exists(backupFile()));
}

TEST_F(BackupRestoreTest, AStaleStagingFolderTakesNoPartAndGoes) {
    // What an earlier restore that could not finish left in the data
    // folder, and what the old fixed staging folder beside it holds.
    const QString stale = d.run.data(QStringLiteral(".restore-earlier"));
    writeAll(stale + QStringLiteral("/qyb.edb"), "stale region file");
    writeAll(stale + QStringLiteral("/bak/stale.mid"), "stale");
    const QString oldStaging = d.path(QStringLiteral("bak"));
    writeAll(oldStaging + QStringLiteral("/unpacked/bak/qyb.edb"), "stale region file");
    const maintenance::BackupResult b = backUp(backupFile());
    ASSERT_TRUE(b.ok);
    EXPECT_EQ(entryNames(backupFile()).size(), 21);

    // A backup without the region file: a stale one must not come in its place.
    RawBackup raw;
    raw.addDataSet(d.run.dataDir());
    raw.entries.erase(std::remove_if(raw.entries.begin(), raw.entries.end(),
                                     [](const RawBackup::Entry& e) { return e.name == "bak\\qyb.edb"; }),
                      raw.entries.end());
    writeAll(d.path(QStringLiteral("noregions.wbak")), raw.bytes());
    const QByteArray regions = readAll(d.run.data(QStringLiteral("qyb.edb")));
    const auto oldBefore = testsupport::folderHashes(oldStaging);
    const maintenance::RestoreResult r = restore(d.path(QStringLiteral("noregions.wbak")));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(readAll(d.run.data(QStringLiteral("qyb.edb"))), regions);
    EXPECT_EQ(r.notInBackup, QStringList{QStringLiteral("qyb.edb")});
    // The restore's own staging folder went, and so did the one an earlier
    // restore left (the operator is told); the old fixed folder stays.
    EXPECT_TRUE(maintenance::stagingFoldersIn(d.run.dataDir()).isEmpty());
    EXPECT_EQ(r.settled, QStringLiteral("清除了 1 个未完成的数据恢复留下的临时文件夹。"));
    EXPECT_EQ(testsupport::folderHashes(oldStaging), oldBefore);
    EXPECT_FALSE(r.stagingLeft);
}

TEST_F(BackupRestoreTest, ABackupFileWhereTheOldStagingFolderWasIsNeitherRemovedNorRefused) {
    ASSERT_TRUE(backUp(backupFile()).ok);
    const auto before = d.dataSetHashes();
    const QString inside = d.path(QStringLiteral("bak/unpacked/data.wbak"));
    writeAll(inside, readAll(backupFile()));
    changeTheData();
    const maintenance::RestoreResult r = restore(inside);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(readAll(inside), readAll(backupFile()));
    EXPECT_EQ(d.dataSetHashes(), before);
}

TEST_F(BackupRestoreTest, AReadOnlyStagingFolderLeftByAnEarlierRestoreGoesAndDoesNotHinder) {
    const QString stale = d.run.data(QStringLiteral(".restore-earlier"));
    writeAll(stale + QStringLiteral("/khb.edb"), "old attempt");
    ::chmod(QFile::encodeName(stale + QStringLiteral("/khb.edb")).constData(), 0444);
    ::chmod(QFile::encodeName(stale).constData(), 0555);
    ASSERT_TRUE(backUp(backupFile()).ok);
    const auto before = d.dataSetHashes();
    changeTheData();
    const maintenance::RestoreResult r = restore(backupFile());
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(d.dataSetHashes(), before);
    EXPECT_FALSE(QFileInfo::exists(stale));
}

TEST_F(BackupRestoreTest, ATargetSeveralLevelsDeepGetsItsFolders) {
    const QString target = d.path(QStringLiteral("a/b/c/d/备份.wbak"));
    const maintenance::BackupResult b = backUp(target);
    ASSERT_TRUE(b.ok) << b.error.toStdString();
    EXPECT_TRUE(QFileInfo(target).isFile());
    EXPECT_TRUE(maintenance::verifyBackup(target).ok);
}

TEST_F(BackupRestoreTest, ASecondBackupReplacesTheFirst) {
    ASSERT_TRUE(backUp(backupFile()).ok);
    const QByteArray first = readAll(backupFile());
    changeTheData();
    ASSERT_TRUE(backUp(backupFile()).ok);
    EXPECT_NE(readAll(backupFile()), first);
    EXPECT_EQ(QDir(QFileInfo(backupFile()).absolutePath()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("data.wbak")});
}

TEST_F(BackupRestoreTest, AFailedBackupKeepsTheOlderBackupOfTheSameName) {
    ASSERT_TRUE(backUp(backupFile()).ok);
    const QByteArray older = readAll(backupFile());
    // A customer file that is not a record file: the backup is refused.
    writeAll(d.run.data(QStringLiteral("khb.edb")), "not a record file");
    const maintenance::BackupResult b = backUp(backupFile());
    EXPECT_FALSE(b.ok);
    EXPECT_TRUE(b.error.contains(QStringLiteral("khb.edb"))) << b.error.toStdString();
    EXPECT_EQ(readAll(backupFile()), older);
    EXPECT_EQ(QDir(QFileInfo(backupFile()).absolutePath()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("data.wbak")});
}

TEST_F(BackupRestoreTest, ABackupNeverTakesTheNameOfADataFile) {
    const QByteArray customers = readAll(d.run.data(QStringLiteral("khb.edb")));
    const maintenance::BackupResult b = backUp(d.run.data(QStringLiteral("khb.edb")));
    EXPECT_FALSE(b.ok);
    EXPECT_EQ(readAll(d.run.data(QStringLiteral("khb.edb"))), customers);
}

// --- Refused backup files: the data folder stays exactly as it was --------

struct Refused {
    const char* what;
    QByteArray (*make)(const DataSet& d, const QByteArray& good);
};

QByteArray flipped(const QByteArray& good, int at) {
    QByteArray b = good;
    b[at] = char(b[at] ^ 0x01);
    return b;
}

QByteArray withEntry(const DataSet& d, const QByteArray& name, const QByteArray& content) {
    RawBackup raw;
    raw.addDataSet(d.run.dataDir());
    raw.add(name, content);
    return raw.bytes();
}

QByteArray replacing(const DataSet& d, const QByteArray& name, const QByteArray& content) {
    RawBackup raw;
    raw.addDataSet(d.run.dataDir());
    for (RawBackup::Entry& e : raw.entries)
        if (e.name == name) e.content = content;
    return raw.bytes();
}

// A record file whose map of free pages claims a page of a table: it opens
// and reads, but the next change that takes a free page overwrites the table.
QByteArray withDamagedPageMap(QByteArray file) {
    const auto be32 = [&file](int at, quint32 v) {
        for (int i = 0; i < 4; ++i) file[at + i] = char((v >> (8 * (3 - i))) & 0xff);
    };
    be32(32, 2);  // the first page of the free list: page 2, which a table uses
    be32(36, 1);  // one free page
    return file;
}

const Refused kRefused[] = {
    {"a flipped byte in the header", [](const DataSet&, const QByteArray& g) { return flipped(g, 13); }},
    {"a flipped byte in a name", [](const DataSet&, const QByteArray& g) { return flipped(g, 20); }},
    {"a flipped byte in the middle",
     [](const DataSet&, const QByteArray& g) { return flipped(g, int(g.size()) / 2); }},
    {"a flipped byte near the end",
     [](const DataSet&, const QByteArray& g) { return flipped(g, int(g.size()) - 30); }},
    {"a flipped byte in the file checksum",
     [](const DataSet&, const QByteArray& g) { return flipped(g, int(g.size()) - 1); }},
    {"a truncated file", [](const DataSet&, const QByteArray& g) { return g.left(g.size() - 100); }},
    {"a file cut in half", [](const DataSet&, const QByteArray& g) { return g.left(g.size() / 2); }},
    {"an empty file", [](const DataSet&, const QByteArray&) { return QByteArray(); }},
    {"a wrong magic",
     [](const DataSet&, const QByteArray& g) { return QByteArray("PK\x03\x04") + g.mid(4); }},
    {"a text file", [](const DataSet&, const QByteArray&) { return QByteArray("21\r\nbak\\khb.edb\r\n"); }},
    {"a parent-folder name",
     [](const DataSet& d, const QByteArray&) { return withEntry(d, "..\\..\\evil.txt", "x"); }},
    {"a parent folder inside",
     [](const DataSet& d, const QByteArray&) { return withEntry(d, "bak\\..\\..\\evil.txt", "x"); }},
    {"an absolute name",
     [](const DataSet& d, const QByteArray&) { return withEntry(d, "\\tmp\\evil.txt", "x"); }},
    {"an absolute name with slashes",
     [](const DataSet& d, const QByteArray&) { return withEntry(d, "/tmp/evil.txt", "x"); }},
    {"a drive", [](const DataSet& d, const QByteArray&) { return withEntry(d, "C:\\evil.txt", "x"); }},
    {"a drive-relative name",
     [](const DataSet& d, const QByteArray&) { return withEntry(d, "bak\\C:evil.txt", "x"); }},
    {"a repeated name",
     [](const DataSet& d, const QByteArray&) { return withEntry(d, "bak\\khb.edb", "x"); }},
    {"a control character",
     [](const DataSet& d, const QByteArray&) { return withEntry(d, "bak\\a\nb", "x"); }},
    {"a bomb",
     [](const DataSet& d, const QByteArray&) {
         RawBackup raw;
         raw.addDataSet(d.run.dataDir());
         raw.entries[3].content = QByteArray(32 << 20, '\0');
         raw.entries[3].declaredLength = 1000;
         return raw.bytes();
     }},
    {"a customer file that is not a record file",
     [](const DataSet& d, const QByteArray&) { return replacing(d, "bak\\khb.edb", "garbage"); }},
    {"a region file that belongs to another table",
     [](const DataSet& d, const QByteArray&) {
         return replacing(d, "bak\\qyb.edb", readAll(d.run.data(QStringLiteral("yhb.edb"))));
     }},
    {"a customer file without its companion",
     [](const DataSet& d, const QByteArray&) {
         RawBackup raw;
         raw.addDataSet(d.run.dataDir());
         raw.entries.erase(raw.entries.begin() + 1);  // bak\khb.edt
         return raw.bytes();
     }},
    {"a companion without its record file",
     [](const DataSet& d, const QByteArray&) {
         RawBackup raw;
         raw.addDataSet(d.run.dataDir());
         raw.entries.erase(raw.entries.begin());  // bak\khb.edb
         return raw.bytes();
     }},
    {"two data file names that differ only in case",
     [](const DataSet& d, const QByteArray&) { return withEntry(d, "BAK\\51.MID", "x"); }},
    {"two other names that differ only in case",
     [](const DataSet& d, const QByteArray&) {
         RawBackup raw;
         raw.addDataSet(d.run.dataDir());
         raw.add("bak\\readme.txt", "x");
         raw.add("BAK\\README.TXT", "y");
         return raw.bytes();
     }},
    {"a customer file with a damaged page map",
     [](const DataSet& d, const QByteArray&) {
         return replacing(d, "bak\\khb.edb",
                          withDamagedPageMap(readAll(d.run.data(QStringLiteral("khb.edb")))));
     }},
    {"a customer companion with a damaged page map",
     [](const DataSet& d, const QByteArray&) {
         return replacing(d, "bak\\khb.edt",
                          withDamagedPageMap(readAll(d.run.data(QStringLiteral("khb.edt")))));
     }},
    {"a region file with a damaged page map",
     [](const DataSet& d, const QByteArray&) {
         return replacing(d, "bak\\qyb.edb",
                          withDamagedPageMap(readAll(d.run.data(QStringLiteral("qyb.edb")))));
     }},
    {"none of the data files",
     [](const DataSet&, const QByteArray&) {
         RawBackup raw;
         raw.add("bak\\readme.txt", "x");
         return raw.bytes();
     }},
};

class RefusedBackupTest : public BackupRestoreTest, public ::testing::WithParamInterface<Refused> {};

TEST_P(RefusedBackupTest, LeavesEveryDataFileUnchanged) {
    ASSERT_TRUE(backUp(backupFile()).ok);
    const QByteArray good = readAll(backupFile());
    changeTheData();
    const QString bad = d.path(QStringLiteral("bad.wbak"));
    writeAll(bad, GetParam().make(d, good));
    const auto before = d.dataHashes();
    const auto runBefore = testsupport::folderHashes(d.run.runDir());

    const maintenance::RestoreResult r = restore(bad);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_FALSE(r.dataChanged);
    EXPECT_EQ(d.dataHashes(), before);
    // Nothing was written anywhere: no staging folder, no safety copy, no stray file.
    EXPECT_EQ(testsupport::folderHashes(d.run.runDir()), runBefore);
    EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/evil.txt")));
    EXPECT_TRUE(noSafetyCopies());
    EXPECT_FALSE(maintenance::verifyBackup(bad).ok);
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedBackupTest, ::testing::ValuesIn(kRefused),
                         [](const ::testing::TestParamInfo<Refused>& info) {
                             return "Case" + std::to_string(info.index);
                         });

TEST_F(BackupRestoreTest, AFailureInTheMiddleOfTheReplacementPutsEverythingBack) {
    ASSERT_TRUE(backUp(backupFile()).ok);
    changeTheData();
    // A folder where the backup's grxx.grd must go: the files before it in
    // the backup are replaced by then.
    QFile::remove(d.run.data(QStringLiteral("grxx.grd")));
    writeAll(d.run.data(QStringLiteral("grxx.grd/inside.txt")), "a folder's file");
    writeAll(d.run.data(QStringLiteral("qyb.edb-journal")), QByteArray());
    const auto before = d.dataHashes();

    const maintenance::RestoreResult r = restore(backupFile());
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(QStringLiteral("grxx.grd"))) << r.error.toStdString();
    EXPECT_FALSE(r.dataChanged);
    EXPECT_EQ(d.dataHashes(), before);
    EXPECT_EQ(d.regionCount(), 0);  // as changed, not as in the backup
    EXPECT_TRUE(maintenance::stagingFoldersIn(d.run.dataDir()).isEmpty());
    // Nothing changed, so no safety copy is kept.
    EXPECT_TRUE(r.safetyCopy.isEmpty());
    EXPECT_TRUE(noSafetyCopies());
}

TEST_F(BackupRestoreTest, TheSafetyCopyUndoesARestore) {
    ASSERT_TRUE(backUp(backupFile()).ok);
    changeTheData();
    const auto changed = d.dataSetHashes();
    const maintenance::RestoreResult r = restore(backupFile());
    ASSERT_TRUE(r.ok);
    ASSERT_FALSE(r.safetyCopy.isEmpty());
    EXPECT_TRUE(r.safetyCopy.startsWith(d.run.data(QStringLiteral("safety/")))) << r.safetyCopy.toStdString();
    EXPECT_TRUE(r.safetyCopy.endsWith(QStringLiteral("-恢复前")));
    // The copy is the replaced files themselves, as they were, and nothing
    // else but the program's mark.
    auto kept = testsupport::folderHashes(r.safetyCopy);
    EXPECT_EQ(kept.erase(QLatin1String(store::kSafetyCopyMark)), 1u);
    EXPECT_EQ(kept, changed);
    EXPECT_NE(d.dataSetHashes(), changed);

    const maintenance::RestoreResult back = restore(r.safetyCopy);
    ASSERT_TRUE(back.ok) << back.error.toStdString();
    // Every file as it was before the restore; bqdy.grd was gone then, so
    // the copy does not hold it and the restored one stays.
    EXPECT_EQ(back.notInBackup, QStringList{QStringLiteral("bqdy.grd")});
    auto now = d.dataSetHashes();
    EXPECT_EQ(now.erase(QStringLiteral("bqdy.grd")), 1u);
    EXPECT_EQ(now, changed);
}

TEST_F(BackupRestoreTest, AFolderOfDataFilesRestoresOnlyWhenItChecksOutAsABackupWould) {
    const QString folder = d.path(QStringLiteral("files"));
    const QString pristine = d.path(QStringLiteral("pristine"));
    const QString outside = d.path(QStringLiteral("outside"));
    QDir().mkpath(pristine);
    for (const QString& f : maintenance::BackupFileList())
        ASSERT_TRUE(QFile::copy(d.run.data(f), QDir(pristine).filePath(f))) << f.toStdString();
    const auto fill = [&] {
        maintenance::removeTree(folder);
        QDir().mkpath(folder);
        for (const QString& f : maintenance::BackupFileList())
            ASSERT_TRUE(QFile::copy(QDir(pristine).filePath(f), QDir(folder).filePath(f))) << f.toStdString();
    };
    QDir().mkpath(outside);
    ASSERT_TRUE(QFile::copy(d.run.data(QStringLiteral("qyb.edb")), outside + QStringLiteral("/qyb.edb")));
    const auto inFolder = d.dataSetHashes();
    changeTheData();
    const auto changed = d.dataHashes();

    const struct {
        const char* name;
        std::function<void()> spoil;
        const char* error;
    } cases[] = {
        {"a damaged record file",
         [&] { writeAll(QDir(folder).filePath(QStringLiteral("bcxx.edb")), "damaged"); }, "bcxx.edb"},
        {"a companion without its record file",
         [&] { QFile::remove(QDir(folder).filePath(QStringLiteral("khb.edb"))); }, "khb.edt"},
        {"none of the files",
         [&] {
             maintenance::removeTree(folder);
             QDir().mkpath(folder);
         },
         "none of the data files"},
        {"a link to a record file elsewhere",
         [&] {
             QFile::remove(QDir(folder).filePath(QStringLiteral("qyb.edb")));
             QFile::link(outside + QStringLiteral("/qyb.edb"),
                         QDir(folder).filePath(QStringLiteral("qyb.edb")));
         },
         "qyb.edb: is a symbolic link"},
        {"a settings file that is not one",
         [&] { writeAll(QDir(folder).filePath(QStringLiteral("khda.ini")), QByteArray(2 << 20, '\0')); },
         "khda.ini"},
    };
    for (const auto& c : cases) {
        fill();
        c.spoil();
        const maintenance::RestoreResult r = restore(folder);
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_TRUE(r.error.contains(QLatin1String(c.error))) << c.name << ": " << r.error.toStdString();
        EXPECT_EQ(d.dataHashes(), changed) << c.name;
        EXPECT_TRUE(r.safetyCopy.isEmpty()) << c.name;
    }
    EXPECT_TRUE(noSafetyCopies());

    fill();
    const maintenance::RestoreResult r = restore(folder);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(d.dataSetHashes(), inFolder);
    EXPECT_EQ(r.restored.size(), maintenance::BackupFileList().size());
    // The folder is read, never changed or taken.
    for (const QString& f : maintenance::BackupFileList())
        EXPECT_EQ(testsupport::folderHashes(folder).at(f), inFolder.at(f)) << f.toStdString();
    EXPECT_FALSE(r.safetyCopy.isEmpty());
}

TEST_F(BackupRestoreTest, AChangeACrashLeftHalfDoneIsRolledBackBeforeTheFileIsKept) {
    ASSERT_TRUE(backUp(backupFile()).ok);
    changeTheData();
    const QString regions = d.run.data(QStringLiteral("qyb.edb"));
    const QByteArray committed = readAll(regions);
    // A crash in the middle of a change: the file with some of the change
    // written into it, and the journal that undoes it.
    const QString work = d.path(QStringLiteral("work.edb"));
    ASSERT_TRUE(QFile::copy(regions, work));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(work).constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "PRAGMA cache_size=2; BEGIN; CREATE TABLE junk(x);"
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<400)"
                           " INSERT INTO junk SELECT randomblob(900) FROM n;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    ASSERT_NE(readAll(work), committed);
    ASSERT_TRUE(writeAll(regions, readAll(work)));
    ASSERT_TRUE(writeAll(regions + QStringLiteral("-journal"), readAll(work + QStringLiteral("-journal"))));
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);

    const maintenance::RestoreResult r = restore(backupFile());
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(d.regionCount(), 5);
    // The safety copy holds the file as last committed, with no journal.
    EXPECT_EQ(readAll(QDir(r.safetyCopy).filePath(QStringLiteral("qyb.edb"))), committed);
    EXPECT_FALSE(QFileInfo::exists(QDir(r.safetyCopy).filePath(QStringLiteral("qyb.edb-journal"))));
    EXPECT_FALSE(QFileInfo::exists(regions + QStringLiteral("-journal")));
}

TEST_F(BackupRestoreTest, TheNewestFiveSafetyCopiesAreKept) {
    const QString safety = maintenance::safetyFolderFor(d.run.dataDir());
    writeAll(safety + QStringLiteral("/mine.wbak"), "the operator's own file");
    ASSERT_TRUE(backUp(backupFile()).ok);
    QStringList made;
    for (int i = 0; i < 7; ++i) {
        const maintenance::RestoreResult r = restore(backupFile());
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        made.prepend(r.safetyCopy);
    }
    EXPECT_EQ(maintenance::safetyCopies(safety), made.mid(0, 5));
    EXPECT_TRUE(QFile::exists(safety + QStringLiteral("/mine.wbak")));
}

TEST_F(BackupRestoreTest, PruningKeepsTheFiveNewestByTheDatesInTheirNames) {
    const QString safety = maintenance::safetyFolderFor(d.run.dataDir());
    // Newest first; each copy's file time says the opposite of its name, and
    // they are made in neither order. Earlier versions' backup files count
    // as copies with the folders.
    const QStringList byAge = {
        QStringLiteral("20240101-000000-恢复前"), QStringLiteral("20231231-235959-初始化前.wbak"),
        QStringLiteral("20230615-120000-恢复前"), QStringLiteral("20230615-115959-2-恢复前"),
        QStringLiteral("20230615-115959-恢复前"), QStringLiteral("20221001-080000-初始化前.wbak"),
        QStringLiteral("20191111-111111-恢复前"),
    };
    const auto plant = [&] {
        for (int i : {3, 6, 0, 5, 1, 4, 2}) {
            const QString path = safety + QLatin1Char('/') + byAge[i];
            if (byAge[i].endsWith(QLatin1String(".wbak")))
                ASSERT_TRUE(writeAll(path, RawBackup().bytes()));
            else
                ASSERT_TRUE(testsupport::plantSafetyCopy(safety, byAge[i], 100));
            QFile f(byAge[i].endsWith(QLatin1String(".wbak")) ? path : path + QStringLiteral("/khb.edb"));
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(f.setFileTime(QDateTime(QDate(2000 + i, 1, 1), QTime(0, 0)),
                                      QFileDevice::FileModificationTime));
        }
    };
    const auto paths = [&](std::initializer_list<int> which) {
        QStringList l;
        for (int i : which) l << QDir(safety).filePath(byAge[i]);
        return l;
    };
    plant();
    ASSERT_EQ(maintenance::safetyCopies(safety), paths({0, 1, 2, 3, 4, 5, 6}));
    maintenance::pruneSafetyCopies(safety, QString());
    EXPECT_EQ(maintenance::safetyCopies(safety), paths({0, 1, 2, 3, 4}));

    // The copy to keep stays, however old its name; the four newest others with it.
    plant();
    maintenance::pruneSafetyCopies(safety, QDir(safety).filePath(byAge[6]));
    EXPECT_EQ(maintenance::safetyCopies(safety), paths({0, 1, 2, 3, 6}));
}

// Copies of known sizes, newest first: the pruning under a size budget.
TEST_F(BackupRestoreTest, PruningKeepsTheNewestCopiesWithinTheSizeBudget) {
    const QString safety = maintenance::safetyFolderFor(d.run.dataDir());
    const QStringList byAge = {
        QStringLiteral("20240301-000000-恢复前"),   QStringLiteral("20240201-000000-初始化前"),
        QStringLiteral("20240101-000000-恢复前"),   QStringLiteral("20231201-000000-恢复前"),
        QStringLiteral("20231101-000000-初始化前"),
    };
    const qint64 sizes[] = {100, 200, 300, 400, 80};
    constexpr qint64 kLots = qint64(1) << 40;
    const struct {
        const char* name;
        int count;
        qint64 budget;
        int keep;  // index into byAge, or -1
        std::vector<int> left;
    } cases[] = {
        {"all fit", 5, kLots, -1, {0, 1, 2, 3, 4}},
        {"the count still holds", 3, kLots, -1, {0, 1, 2}},
        {"exactly the budget", 5, 600, -1, {0, 1, 2}},
        // Once one does not fit, the older ones go too, small as they are.
        {"one byte short", 5, 599, -1, {0, 1}},
        {"the newest alone is over the budget", 5, 50, -1, {0}},
        {"a budget of nothing", 5, 0, -1, {0}},
        // The copy to keep is counted first, however old its name.
        {"the copy to keep comes first", 5, 400, 4, {0, 1, 4}},
        {"the copy to keep stays over the budget", 5, 0, 3, {3}},
    };
    for (const auto& c : cases) {
        QDir(safety).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(safety));
        for (int i = 0; i < byAge.size(); ++i)
            ASSERT_TRUE(testsupport::plantSafetyCopy(safety, byAge[i], sizes[i]));
        ASSERT_TRUE(writeAll(QDir(safety).filePath(QStringLiteral("mine.wbak")), QByteArray(5000, 'y')));
        const QString keep = c.keep < 0 ? QString() : QDir(safety).filePath(byAge[c.keep]);
        const maintenance::KeptCopies kept =
            maintenance::pruneSafetyCopies(safety, keep, {c.count, c.budget});
        QStringList expected;
        qint64 bytes = 0;
        for (int i : c.left) {
            expected << QDir(safety).filePath(byAge[i]);
            bytes += sizes[i];
        }
        EXPECT_EQ(maintenance::safetyCopies(safety), expected) << c.name;
        EXPECT_EQ(kept.count, int(c.left.size())) << c.name;
        EXPECT_EQ(kept.bytes, bytes) << c.name;
        // Files that are not safety copies are never counted or removed.
        EXPECT_TRUE(QFile::exists(QDir(safety).filePath(QStringLiteral("mine.wbak")))) << c.name;
    }
}

TEST_F(BackupRestoreTest, TheSizeBudgetIsReadFromTheSettingsFile) {
    const struct {
        const char* value;  // null: the key is not written
        qint64 budgetBytes;
    } cases[] = {
        {nullptr, qint64(2048) << 20},
        {"", qint64(2048) << 20},
        {"100", qint64(100) << 20},
        {" 7 ", qint64(7) << 20},
        {"0", 0},
        {"-5", qint64(2048) << 20},
        {"1.5", qint64(2048) << 20},
        {"lots", qint64(2048) << 20},
    };
    for (const auto& c : cases) {
        platform::IniFile ini(d.program.settingsFile());
        ASSERT_TRUE(ini.write(QStringLiteral("safety"), QStringLiteral("SizeBudgetMB"),
                              c.value ? QString::fromUtf8(c.value) : QString()));
        if (!c.value) {
            ASSERT_TRUE(ini.removeSection(QStringLiteral("safety")));
            ASSERT_FALSE(ini.hasKey(QStringLiteral("safety"), QStringLiteral("SizeBudgetMB")));
        }
        const maintenance::SafetyLimits limits = maintenance::safetyLimitsFor(d.run.dataDir());
        EXPECT_EQ(limits.budgetBytes, c.budgetBytes) << (c.value ? c.value : "(none)");
        EXPECT_EQ(limits.count, 5);
    }
    // The company information beside it is untouched.
    EXPECT_TRUE(platform::IniFile(d.program.settingsFile()).hasKey("jbxx", "gsmc"));
}

TEST_F(BackupRestoreTest, SafetyCopiesKeepToTheBudgetOfTheDataFolder) {
    const QString safety = maintenance::safetyFolderFor(d.run.dataDir());
    // A budget smaller than one copy: each new copy is the only one left.
    ASSERT_TRUE(platform::IniFile(d.program.settingsFile()).write("safety", "SizeBudgetMB", "0"));
    ASSERT_TRUE(backUp(backupFile()).ok);
    maintenance::RestoreResult r;
    for (int i = 0; i < 3; ++i) {
        r = restore(backupFile());
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_EQ(maintenance::safetyCopies(safety), QStringList{r.safetyCopy});
        EXPECT_EQ(r.keptCopies.count, 1);
        EXPECT_EQ(r.keptCopies.bytes, bytesIn(r.safetyCopy));
        EXPECT_EQ(r.safetyLimits.budgetBytes, 0);
    }
    // With room for two, two stay.
    const qint64 one = bytesIn(r.safetyCopy);
    ASSERT_LE(2 * one, qint64(1) << 20);
    ASSERT_TRUE(platform::IniFile(d.program.settingsFile()).write("safety", "SizeBudgetMB", "1"));
    ASSERT_TRUE(backUp(backupFile()).ok);  // holds the budget of 1 MB
    r = restore(backupFile());
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.keptCopies.count, 2);
    EXPECT_EQ(maintenance::safetyCopies(safety).size(), 2);
    // A restore keeps to the budget the data folder had before it, not to
    // the restored settings file's 1 MB.
    ASSERT_TRUE(platform::IniFile(d.program.settingsFile()).write("safety", "SizeBudgetMB", "0"));
    r = restore(backupFile());
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(platform::IniFile(d.program.settingsFile()).read("safety", "SizeBudgetMB"),
              QStringLiteral("1"));
    EXPECT_EQ(r.safetyLimits.budgetBytes, 0);
    EXPECT_EQ(maintenance::safetyCopies(safety), QStringList{r.safetyCopy});
    EXPECT_EQ(r.keptCopies.count, 1);
    // An initialisation keeps to it as well.
    ASSERT_TRUE(platform::IniFile(d.program.settingsFile()).write("safety", "SizeBudgetMB", "0"));
    const maintenance::InitialisationResult init = maintenance::initialiseData(d.program);
    ASSERT_TRUE(init.ok) << init.error.toStdString();
    EXPECT_EQ(init.safetyLimits.budgetBytes, 0);
    EXPECT_EQ(maintenance::safetyCopies(safety), QStringList{init.safetyCopy});
    EXPECT_EQ(init.keptCopies.count, 1);
    EXPECT_EQ(init.keptCopies.bytes, bytesIn(init.safetyCopy));
    EXPECT_FALSE(QFileInfo::exists(r.safetyCopy));
}

TEST_F(BackupRestoreTest, SizesAndTheKeptCopiesReadAsTheUserReadsThem) {
    const struct {
        qint64 bytes;
        const char* text;
    } sizes[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1 KB"},
        {1536, "1.5 KB"},
        {(qint64(1) << 20) - 1, "1024 KB"},
        {qint64(9.94 * (1 << 20)), "9.9 MB"},
        {qint64(9.96 * (1 << 20)), "10 MB"},
        {qint64(350) << 20, "350 MB"},
        {qint64(2048) << 20, "2 GB"},
        {qint64(1.2 * (qint64(1) << 30)), "1.2 GB"},
        {qint64(15.6 * (qint64(1) << 30)), "16 GB"},
    };
    for (const auto& s : sizes)
        EXPECT_EQ(maintenance::sizeText(s.bytes), QString::fromUtf8(s.text)) << s.bytes;
    EXPECT_EQ(maintenance::keptCopiesText({3, qint64(1.2 * (qint64(1) << 30))}, {}),
              QStringLiteral("保留的 3 份安全副本共占 1.2 GB（上限 2 GB）"));
    EXPECT_EQ(maintenance::keptCopiesText({1, 1536}, {5, qint64(100) << 20}),
              QStringLiteral("保留的 1 份安全副本共占 1.5 KB（上限 100 MB）"));
}

TEST_F(BackupRestoreTest, ACompanionTheBackupDoesNotHoldLeavesTheDataFolder) {
    ASSERT_TRUE(backUp(backupFile()).ok);
    // The region file needs no companion, so the backup holds none.
    ASSERT_FALSE(entryNames(backupFile()).contains("bak\\qyb.edt"));
    changeTheData();
    const QByteArray stray = readAll(d.run.data(QStringLiteral("khb.edt")));
    writeAll(d.run.data(QStringLiteral("qyb.edt")), stray);
    const maintenance::RestoreResult r = restore(backupFile());
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    // The restored region file never meets a companion it was not written with.
    EXPECT_FALSE(QFileInfo::exists(d.run.data(QStringLiteral("qyb.edt"))));
    EXPECT_EQ(d.regionCount(), 5);
    // The safety copy has it.
    EXPECT_EQ(readAll(QDir(r.safetyCopy).filePath(QStringLiteral("qyb.edt"))), stray);
}

TEST_F(BackupRestoreTest, ADamagedRecordFileStillGoesIntoTheSafetyCopy) {
    ASSERT_TRUE(backUp(backupFile()).ok);
    writeAll(d.run.data(QStringLiteral("bcxx.edb")), "damaged");
    const maintenance::RestoreResult r = restore(backupFile());
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(readAll(QDir(r.safetyCopy).filePath(QStringLiteral("bcxx.edb"))), QByteArray("damaged"));
}

TEST_F(BackupRestoreTest, AMissingDataFolderIsMade) {
    ASSERT_TRUE(backUp(backupFile()).ok);
    const auto before = d.dataSetHashes();
    d.program.closeAllTables();
    ASSERT_TRUE(QDir(d.run.dataDir()).removeRecursively());
    const maintenance::RestoreResult r = restore(backupFile());
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_TRUE(r.safetyCopy.isEmpty());  // nothing to save
    EXPECT_EQ(d.dataSetHashes(), before);
}

TEST(EntryNames, NamesThatDifferOnlyInCaseRepeatEachOther) {
    const QByteArray pairs[][2] = {
        {"bak\\51.mid", "BAK\\51.MID"},
        {"bak\\khb.edb", "bak/KHB.edb"},
        {"bak\\readme.txt", "Bak\\ReadMe.TXT"},
    };
    QTemporaryDir dir;
    for (const auto& pair : pairs) {
        RawBackup raw;
        raw.add(pair[0], "first");
        raw.add(pair[1], "second");
        const QString file = dir.filePath(QStringLiteral("pair.wbak"));
        writeAll(file, raw.bytes());
        try {
            maintenance::readThrough(file);
            ADD_FAILURE() << pair[1].toStdString() << " was taken beside " << pair[0].toStdString();
        } catch (const maintenance::FormatError& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("repeats"))) << e.message().toStdString();
        }
    }
}

TEST(EntryNames, SafeAndUnsafe) {
    using K = maintenance::EntryName;
    const struct {
        QByteArray name;
        K::Kind kind;
        const char* dataFile;
    } cases[] = {
        {"bak\\khb.edb", K::DataFile, "khb.edb"},
        {"BAK\\KHB.EDT", K::DataFile, "khb.edt"},
        {"bak/75.mid", K::DataFile, "75.mid"},
        {"bak\\sub\\khb.edb", K::Other, ""},
        {"khb.edb", K::Other, ""},
        {"bak\\readme.txt", K::Other, ""},
        {"", K::Unsafe, ""},
        {"\\khb.edb", K::Unsafe, ""},
        {"/etc/passwd", K::Unsafe, ""},
        {"..\\khb.edb", K::Unsafe, ""},
        {"bak\\.\\khb.edb", K::Unsafe, ""},
        {"bak\\\\khb.edb", K::Unsafe, ""},
        {"bak\\", K::Unsafe, ""},
        {"D:\\bak\\khb.edb", K::Unsafe, ""},
        {"bak\\khb.edb:stream", K::Unsafe, ""},
        {QByteArray("bak\\a\0b", 7), K::Unsafe, ""},
        {"bak\\\x81", K::Unsafe, ""},  // half a GBK character
    };
    for (const auto& c : cases) {
        const K n = maintenance::checkEntryName(c.name);
        EXPECT_EQ(n.kind, c.kind) << c.name.toStdString();
        EXPECT_EQ(n.dataFile, QLatin1String(c.dataFile)) << c.name.toStdString();
    }
}

}  // namespace
