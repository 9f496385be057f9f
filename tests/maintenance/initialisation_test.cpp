// Data initialisation without windows: the four tables emptied and the
// company section gone, all or nothing, the old files kept as a safety copy.
#include "maintenance/initialisation.h"

#include "maintenance/file_tools.h"
#include "maintenance/restore.h"
#include "maintenance/safety_copy.h"
#include "tests/maintenance/data_set.h"

#include <gtest/gtest.h>

namespace {

using testsupport::DataSet;
using testsupport::readAll;
using testsupport::writeAll;

constexpr const char* kTables[] = {store::kCustomerFile, store::kRegionFile, store::kUserFile,
                                   store::kPersonFile};

TEST(Initialisation, EmptiesTheFourTablesAndTheCompanySectionOnly) {
    DataSet d;
    writeAll(d.run.data(QStringLiteral("cxb.edb")), "query result");
    writeAll(d.path(QStringLiteral("backups/old.wbak")), "an older backup");
    const auto before = d.dataHashes();
    platform::IniFile(d.program.settingsFile()).write("other", "key", QStringLiteral("stays"));

    const maintenance::InitialisationResult r = maintenance::initialiseData(d.program);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    for (const char* t : kTables) EXPECT_EQ(d.program.table(t).count(), 0) << t;
    const platform::IniFile ini(d.program.settingsFile());
    EXPECT_FALSE(ini.hasKey("jbxx", "gsmc"));
    EXPECT_EQ(ini.read("other", "key"), QStringLiteral("stays"));
    const auto after = d.dataHashes();
    for (const auto& [name, hash] : before) {
        if (name.endsWith(QLatin1String(".grd")) || name.endsWith(QLatin1String(".mid")) ||
            name == "cxb.edb") {
            EXPECT_EQ(after.at(name), hash) << name.toStdString();
        }
    }
    EXPECT_EQ(readAll(d.path(QStringLiteral("backups/old.wbak"))), QByteArray("an older backup"));
    EXPECT_TRUE(maintenance::stagingFoldersIn(d.run.dataDir()).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(d.run.data(QLatin1String(store::kJournalFile))));
}

TEST(Initialisation, TheSafetyCopyBringsEverythingBack) {
    DataSet d;
    const auto before = d.dataSetHashes();
    const maintenance::InitialisationResult r = maintenance::initialiseData(d.program);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    ASSERT_TRUE(r.safetyCopy.endsWith(QStringLiteral("-初始化前"))) << r.safetyCopy.toStdString();
    EXPECT_EQ(maintenance::safetyCopies(maintenance::safetyFolderFor(d.run.dataDir())),
              QStringList{r.safetyCopy});
    EXPECT_EQ(r.keptCopies.count, 1);
    EXPECT_NE(d.dataSetHashes(), before);
    d.program.closeAllTables();
    const maintenance::RestoreResult back = maintenance::restoreBackup(r.safetyCopy, d.run.dataDir());
    ASSERT_TRUE(back.ok) << back.error.toStdString();
    EXPECT_EQ(d.dataSetHashes(), before);
    EXPECT_EQ(d.customerCount(), 2);
}

// Keys are never given twice in a file: those of the emptied tables go on
// after the old ones.
TEST(Initialisation, KeysGoOnAfterTheOldOnes) {
    DataSet d;
    const store::RecordKey last = d.customers().keyOf(d.customerCount());
    d.program.closeAllTables();
    ASSERT_TRUE(maintenance::initialiseData(d.program).ok);
    d.addCustomer(QStringLiteral("新客户"), QStringLiteral("华北"));
    EXPECT_GT(d.customers().keyOf(1), last);
}

TEST(Initialisation, ADamagedTableIsEmptiedAllTheSameAndKeptInTheSafetyCopy) {
    DataSet d;
    writeAll(d.run.data(QStringLiteral("bcxx.edb")), "damaged");
    const maintenance::InitialisationResult r = maintenance::initialiseData(d.program);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(d.program.table(store::kPersonFile).count(), 0);
    EXPECT_EQ(d.customerCount(), 0);
    EXPECT_EQ(readAll(r.safetyCopy + QStringLiteral("/bcxx.edb")), QByteArray("damaged"));
}

TEST(Initialisation, WithoutASafetyFolderNothingIsEmptied) {
    DataSet d;
    // The safety folder's name is taken by a file.
    writeAll(maintenance::safetyFolderFor(d.run.dataDir()), "in the way");
    const auto before = d.dataHashes();
    const maintenance::InitialisationResult r = maintenance::initialiseData(d.program);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.dataChanged);
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_EQ(d.dataHashes(), before);
}

// A table the program holds open would go on writing into the old file.
TEST(Initialisation, NothingIsDoneWhileATableIsOpen) {
    DataSet d;
    const auto before = d.dataHashes();
    d.program.table(store::kRegionFile);
    const maintenance::InitialisationResult r = maintenance::initialiseData(d.program);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(QStringLiteral("qyb.edb"))) << r.error.toStdString();
    d.program.closeAllTables();
    EXPECT_EQ(d.dataHashes(), before);
}

}  // namespace
