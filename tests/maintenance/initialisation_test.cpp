// Data initialisation without windows: the safety copy first, then every
// step, each one told when it fails.
#include "maintenance/initialisation.h"

#include "maintenance/file_tools.h"
#include "maintenance/restore.h"
#include "maintenance/safety_copy.h"
#include "tests/maintenance/data_set.h"

#include <gtest/gtest.h>

namespace {

using testsupport::DataSet;
using testsupport::writeAll;

TEST(Initialisation, EmptiesTheFourTablesAndTheCompanySectionOnly) {
    DataSet d;
    writeAll(d.run.data(QStringLiteral("cxb.edb")), "query result");
    writeAll(d.path(QStringLiteral("backups/old.wbak")), "an older backup");
    const auto before = d.dataHashes();
    platform::IniFile(d.program.settingsFile()).write("other", "key", QStringLiteral("stays"));

    const maintenance::InitialisationResult r = maintenance::initialiseData(d.program);
    ASSERT_TRUE(r.started) << r.error.toStdString();
    EXPECT_TRUE(r.failedSteps.isEmpty());
    for (const char* t : {store::kCustomerFile, store::kRegionFile, store::kUserFile, store::kPersonFile}) {
        EXPECT_EQ(d.program.table(t).count(), 0) << t;
        EXPECT_TRUE(d.program.tableIsOpen(t)) << t;
    }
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
    EXPECT_EQ(testsupport::readAll(d.path(QStringLiteral("backups/old.wbak"))),
              QByteArray("an older backup"));
}

TEST(Initialisation, TheSafetyCopyBringsEverythingBack) {
    DataSet d;
    const auto before = d.dataSetHashes();
    const maintenance::InitialisationResult r = maintenance::initialiseData(d.program);
    ASSERT_TRUE(r.started);
    ASSERT_TRUE(r.safetyCopy.endsWith(QStringLiteral("-初始化前.wbak"))) << r.safetyCopy.toStdString();
    EXPECT_NE(d.dataSetHashes(), before);
    d.program.closeAllTables();
    const maintenance::RestoreResult back = maintenance::restoreBackup(r.safetyCopy, d.run.dataDir());
    ASSERT_TRUE(back.ok) << back.error.toStdString();
    EXPECT_EQ(d.dataSetHashes(), before);
    EXPECT_EQ(d.customerCount(), 2);
}

TEST(Initialisation, AFailingStepIsToldAndTheOthersStillRun) {
    DataSet d;
    writeAll(d.run.data(QStringLiteral("bcxx.edb")), "damaged");
    const maintenance::InitialisationResult r = maintenance::initialiseData(d.program);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.failedSteps, QStringList{QStringLiteral("清空补充信息(bcxx.edb)")});
    EXPECT_EQ(d.customerCount(), 0);
    EXPECT_EQ(d.program.table(store::kUserFile).count(), 0);
    EXPECT_FALSE(platform::IniFile(d.program.settingsFile()).hasKey("jbxx", "gsmc"));
    EXPECT_EQ(testsupport::readAll(d.run.data(QStringLiteral("bcxx.edb"))), QByteArray("damaged"));
}

TEST(Initialisation, WithoutASafetyCopyNothingIsEmptied) {
    DataSet d;
    // The safety folder's name is taken by a file.
    writeAll(maintenance::safetyFolderFor(d.run.dataDir()), "in the way");
    const auto before = d.dataHashes();
    const maintenance::InitialisationResult r = maintenance::initialiseData(d.program);
    EXPECT_FALSE(r.started);
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_TRUE(r.failedSteps.isEmpty());
    d.program.closeAllTables();
    EXPECT_EQ(d.dataHashes(), before);
}

TEST(Initialisation, StepsAreNamedInOrder) {
    EXPECT_EQ(maintenance::initialisationSteps(),
              (QStringList{QStringLiteral("清空客户信息(khb.edb)"), QStringLiteral("清空区域信息(qyb.edb)"),
                           QStringLiteral("清空用户信息(yhb.edb)"), QStringLiteral("清空补充信息(bcxx.edb)"),
                           QStringLiteral("删除公司基本信息(khda.ini)")}));
}

}  // namespace
