// Backups of a data folder whose shared tables are a database's: one
// consistent snapshot in the same backup file as the record files write, so
// a backup restores into either engine; a restore and an initialisation
// replace the shared tables in one transaction and the desk keeps its engine.

#include "maintenance/backup.h"
#include "maintenance/file_tools.h"
#include "maintenance/initialisation.h"
#include "maintenance/restore.h"
#include "maintenance/safety_copy.h"
#include "platform/core/ini_file.h"
#include "program/program.h"
#include "store/record_store.h"
#include "store/tables.h"
#include "tests/support/pg_cluster.h"
#include "tests/support/run_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

namespace cf = store::customer;

struct Contents {
    std::vector<store::Values> values;
    std::vector<bool> marks;
    bool operator==(const Contents&) const = default;
};

Contents contentsOf(store::Table t) {
    Contents c;
    for (t.first(); !t.atEnd(); t.skip()) {
        c.values.push_back(t.readAll());
        c.marks.push_back(t.isDeleted());
    }
    return c;
}

void useDatabase(const QString& dataDir, const QString& conninfo) {
    platform::IniFile(QDir(dataDir).filePath(QLatin1String(store::kSettingsFile)))
        .write(QStringLiteral("database"), QStringLiteral("connection"), conninfo);
}

// Customers (photos, a marked one), regions, an operator and a person, and
// the company's name in the settings.
void fill(const QString& dataDir, const QString& tag) {
    platform::IniFile(QDir(dataDir).filePath(QLatin1String(store::kSettingsFile)))
        .write(QStringLiteral("jbxx"), QStringLiteral("gsmc"), tag + QStringLiteral("公司"));
    store::RecordStore s;
    const auto path = [&](const char* f) { return QDir(dataDir).filePath(QLatin1String(f)); };
    std::vector<store::Values> customers;
    for (int i = 1; i <= 300; ++i) {
        store::Values v(cf::kFieldCount, QString());
        v[cf::Name - 1] = QStringLiteral("%1客户%2").arg(tag).arg(i);
        v[cf::Region - 1] = QStringLiteral("华北");
        v[cf::Photo - 1] = i % 30 == 0 ? QByteArray(5000, char(i)) : QByteArray();
        customers.push_back(v);
    }
    store::Table c = s.open(path(store::kCustomerFile), store::customerLayout());
    c.appendAll(customers);
    c.goTo(10);
    c.markDeleted();
    s.open(path(store::kRegionFile), store::regionLayout())
        .append({QStringLiteral("华北"), QStringLiteral("HB"), QStringLiteral("一级子项"), QString()});
    s.open(path(store::kUserFile), store::userLayout())
        .append({tag + QStringLiteral("管理员"), QStringLiteral("h"), true});
    store::Values person(10, QString());
    person[0] = tag + QStringLiteral("经理");
    person[store::person::Birthday - 1] = QDateTime();
    s.open(path(store::kPersonFile), store::personLayout()).append(person);
}

std::map<QString, Contents> everything(const QString& dataDir) {
    std::map<QString, Contents> out;
    store::RecordStore s;
    for (const char* f : {store::kCustomerFile, store::kRegionFile, store::kUserFile, store::kPersonFile})
        out[QLatin1String(f)] = contentsOf(
            s.open(QDir(dataDir).filePath(QLatin1String(f)), *store::layoutForFile(QLatin1String(f))));
    return out;
}

class SharedBackupTest : public ::testing::Test {
protected:
    void SetUp() override {
        DORVANE_REQUIRE_PG();
        db_ = std::make_unique<testsupport::TestDatabase>();
        useDatabase(shared_.dataDir(), db_->conninfo());
    }
    std::unique_ptr<testsupport::TestDatabase> db_;
    testsupport::TempRunDir shared_, files_;
    QTemporaryDir backups_;
};

TEST_F(SharedBackupTest, ABackupOfTheDatabaseRestoresIntoRecordFiles) {
    fill(shared_.dataDir(), QStringLiteral("库"));
    const auto before = everything(shared_.dataDir());
    ASSERT_EQ(before.at(QStringLiteral("khb.edb")).values.size(), 300u);
    const QString file = backups_.filePath(QStringLiteral("shared.wbak"));
    const maintenance::BackupResult made = maintenance::createBackup(shared_.dataDir(), file);
    ASSERT_TRUE(made.ok) << made.error.toStdString();
    EXPECT_TRUE(made.files.contains(QStringLiteral("khb.edb")));
    // No record file of a shared table, and no snapshot, is left in the data folder.
    EXPECT_FALSE(QFileInfo::exists(shared_.data(QStringLiteral("khb.edb"))));
    EXPECT_TRUE(QDir(shared_.dataDir())
                    .entryList({QStringLiteral(".snapshot-*")}, QDir::AllEntries | QDir::Hidden)
                    .isEmpty());

    fill(files_.dataDir(), QStringLiteral("文件"));
    const maintenance::RestoreResult restored = maintenance::restoreBackup(file, files_.dataDir());
    ASSERT_TRUE(restored.ok) << restored.error.toStdString();
    EXPECT_EQ(everything(files_.dataDir()), before);
    // The desk keeps its record files: the restored settings name no database.
    const platform::IniFile settings(files_.data(QLatin1String(store::kSettingsFile)));
    EXPECT_FALSE(settings.hasKey(QStringLiteral("database"), QStringLiteral("connection")));
    EXPECT_EQ(settings.read(QStringLiteral("jbxx"), QStringLiteral("gsmc")), QStringLiteral("库公司"));
    EXPECT_TRUE(QFileInfo::exists(files_.data(QStringLiteral("khb.edb"))));
}

TEST_F(SharedBackupTest, ABackupOfRecordFilesRestoresIntoTheDatabaseInOneGo) {
    fill(files_.dataDir(), QStringLiteral("文件"));
    fill(shared_.dataDir(), QStringLiteral("库"));
    const auto fromFiles = everything(files_.dataDir());
    const QString file = backups_.filePath(QStringLiteral("files.wbak"));
    ASSERT_TRUE(maintenance::createBackup(files_.dataDir(), file).ok);

    const maintenance::RestoreResult restored = maintenance::restoreBackup(file, shared_.dataDir());
    ASSERT_TRUE(restored.ok) << restored.error.toStdString();
    EXPECT_TRUE(restored.restored.contains(QStringLiteral("khb.edb")));
    // Every desk of the database sees the restored records.
    testsupport::TempRunDir other;
    useDatabase(other.dataDir(), db_->conninfo());
    EXPECT_EQ(everything(other.dataDir()), fromFiles);
    // The desk still names its database, and the restored company name is the database's too.
    EXPECT_EQ(platform::IniFile(shared_.data(QLatin1String(store::kSettingsFile)))
                  .read(QStringLiteral("database"), QStringLiteral("connection")),
              db_->conninfo());
    EXPECT_EQ(testsupport::querySql(db_->name(),
                                    QStringLiteral("SELECT value FROM dv_database WHERE key = 'jbxx/gsmc'")),
              QStringLiteral("文件公司"));
    EXPECT_FALSE(QFileInfo::exists(shared_.data(QStringLiteral("khb.edb"))));
    // The safety copy holds the database as it was.
    ASSERT_FALSE(restored.safetyCopy.isEmpty());
    testsupport::TempRunDir back;
    ASSERT_TRUE(maintenance::restoreBackup(restored.safetyCopy, back.dataDir()).ok);
    EXPECT_EQ(
        everything(back.dataDir()).at(QStringLiteral("khb.edb")).values.front()[cf::Name - 1].toString(),
        QStringLiteral("库客户1"));
}

TEST_F(SharedBackupTest, WhenTheDatabaseRefusesTheTablesTheFilesArePutBackAndNoCopyIsKept) {
    fill(files_.dataDir(), QStringLiteral("文件"));
    fill(shared_.dataDir(), QStringLiteral("库"));
    const QString file = backups_.filePath(QStringLiteral("files.wbak"));
    ASSERT_TRUE(maintenance::createBackup(files_.dataDir(), file).ok);
    const auto before = everything(shared_.dataDir());
    const QByteArray settingsBefore = [&] {
        QFile f(shared_.data(QLatin1String(store::kSettingsFile)));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    // An account that may read the tables but not write them: the snapshot
    // for the safety copy is taken, and the replacement of the tables, the
    // last step, fails after the replaced files were kept.
    const QString reader = QStringLiteral("reader_") + db_->name();
    testsupport::runSql(db_->name(),
                        QStringLiteral("CREATE ROLE \"%1\" LOGIN; GRANT USAGE ON SCHEMA public TO "
                                       "\"%1\"; GRANT SELECT ON ALL TABLES IN SCHEMA public TO \"%1\";")
                            .arg(reader));
    useDatabase(shared_.dataDir(),
                db_->conninfo().replace(QStringLiteral("user=dorvane"), QStringLiteral("user=") + reader));

    const maintenance::RestoreResult r = maintenance::restoreBackup(file, shared_.dataDir());
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.dataChanged);
    // Refused by the database when the tables were written, not before.
    EXPECT_TRUE(r.error.contains(QStringLiteral("permission denied"))) << r.error.toStdString();
    EXPECT_FALSE(r.error.contains(QStringLiteral("safety copy"))) << r.error.toStdString();
    EXPECT_TRUE(r.safetyCopy.isEmpty());
    EXPECT_TRUE(maintenance::safetyCopies(maintenance::safetyFolderFor(shared_.dataDir())).isEmpty());
    EXPECT_TRUE(maintenance::stagingFoldersIn(shared_.dataDir()).isEmpty());
    // The settings file (which the restore replaced before the tables) is back.
    useDatabase(shared_.dataDir(), db_->conninfo());
    QFile settings(shared_.data(QLatin1String(store::kSettingsFile)));
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    EXPECT_EQ(settings.readAll(), settingsBefore);
    EXPECT_EQ(everything(shared_.dataDir()), before);
}

TEST_F(SharedBackupTest, InitialisationEmptiesTheSharedTablesForEveryDesk) {
    fill(shared_.dataDir(), QStringLiteral("库"));
    app::Program program(shared_.runDir(), shared_.registryFile());
    program.table(store::kCustomerFile);  // open, as in the running program
    const maintenance::InitialisationResult r = maintenance::initialiseData(program);
    ASSERT_TRUE(r.started) << r.error.toStdString();
    EXPECT_TRUE(r.failedSteps.isEmpty()) << r.failedSteps.join(' ').toStdString();
    testsupport::TempRunDir other;
    useDatabase(other.dataDir(), db_->conninfo());
    for (const auto& [file, contents] : everything(other.dataDir()))
        EXPECT_TRUE(contents.values.empty()) << file.toStdString();
    EXPECT_FALSE(r.safetyCopy.isEmpty());
}

}  // namespace
