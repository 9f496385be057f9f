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
#include "store/folder_change.h"
#include "store/record_store.h"
#include "store/tables.h"
#include "tests/maintenance/cut_off.h"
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
void fill(const QString& dataDir, const QString& tag, int count = 300) {
    platform::IniFile(QDir(dataDir).filePath(QLatin1String(store::kSettingsFile)))
        .write(QStringLiteral("jbxx"), QStringLiteral("gsmc"), tag + QStringLiteral("公司"));
    store::RecordStore s;
    const auto path = [&](const char* f) { return QDir(dataDir).filePath(QLatin1String(f)); };
    std::vector<store::Values> customers;
    for (int i = 1; i <= count; ++i) {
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
    testsupport::runSql(db_->name(),
                        QStringLiteral("INSERT INTO dv_database VALUES ('jbxx/gsmc', '库公司')"));
    app::Program program(shared_.runDir(), shared_.registryFile());
    program.table(store::kCustomerFile);  // open, as in the running program
    program.closeAllTables();
    const maintenance::InitialisationResult r = maintenance::initialiseData(program);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    testsupport::TempRunDir other;
    useDatabase(other.dataDir(), db_->conninfo());
    for (const auto& [file, contents] : everything(other.dataDir()))
        EXPECT_TRUE(contents.values.empty()) << file.toStdString();
    // The company information is gone for every desk, in the same transaction.
    EXPECT_EQ(testsupport::querySql(
                  db_->name(), QStringLiteral("SELECT count(*) FROM dv_database WHERE key LIKE 'jbxx/%'")),
              QStringLiteral("0"));
    // The safety copy holds the database as it was.
    ASSERT_FALSE(r.safetyCopy.isEmpty());
    testsupport::TempRunDir back;
    ASSERT_TRUE(maintenance::restoreBackup(r.safetyCopy, back.dataDir()).ok);
    EXPECT_EQ(everything(back.dataDir()).at(QStringLiteral("khb.edb")).values.size(), 300u);
}

// --- Cut off at any step -----------------------------------------------------

// What a desk on a database holds: its files (the settings with the name of
// its database left out), the shared tables and the shared values.
struct DeskState {
    std::map<QString, QByteArray> files;
    std::map<QString, Contents> tables;
    QString values;
    bool operator==(const DeskState&) const = default;
};

DeskState deskState(const QString& dataDir, const testsupport::TestDatabase& db) {
    DeskState s;
    s.files = testsupport::dataState(dataDir);
    const QString settings = QLatin1String(store::kSettingsFile);
    if (s.files.count(settings)) {
        QFile f(QDir(dataDir).filePath(settings));
        s.files[settings] = f.open(QIODevice::ReadOnly)
                                ? f.readAll().replace(db.conninfo().toLocal8Bit(), "<db>")
                                : QByteArray("unreadable");
    }
    s.tables = everything(dataDir);
    s.values = testsupport::querySql(
        db.name(), QStringLiteral("SELECT coalesce(string_agg(key || '=' || value, ';' ORDER BY key), '') "
                                  "FROM dv_database WHERE key LIKE 'jbxx/%'"));
    return s;
}

// A restore into a desk on a database, and an initialisation of one, killed
// at every step in turn: the next opening leaves the files and the database
// both as they were, or both as the whole change makes them.
TEST_F(SharedBackupTest, KilledAtAnyStepTheDeskHoldsTheOldSetOrTheNewOne) {
    fill(files_.dataDir(), QStringLiteral("文件"), 20);
    const QString file = backups_.filePath(QStringLiteral("files.wbak"));
    ASSERT_TRUE(maintenance::createBackup(files_.dataDir(), file).ok);
    enum class Op { Restore, Initialise };
    for (const Op op : {Op::Restore, Op::Initialise}) {
        const char* name = op == Op::Restore ? "restore" : "initialisation";
        // A desk with its own database, as the operation finds it.
        struct Desk {
            testsupport::TestDatabase db;
            testsupport::TempRunDir run;
        };
        const auto freshDesk = [] {
            auto desk = std::make_unique<Desk>();
            useDatabase(desk->run.dataDir(), desk->db.conninfo());
            fill(desk->run.dataDir(), QStringLiteral("库"), 20);
            testsupport::runSql(desk->db.name(),
                                QStringLiteral("INSERT INTO dv_database VALUES ('jbxx/gsmc', '库公司')"));
            return desk;
        };
        const auto carryOut = [&](const Desk& desk) {
            if (op == Op::Restore) return maintenance::restoreBackup(file, desk.run.dataDir()).ok;
            app::Program program(desk.run.runDir(), desk.run.registryFile());
            return maintenance::initialiseData(program).ok;
        };
        const auto reference = freshDesk();
        const DeskState old = deskState(reference->run.dataDir(), reference->db);
        ASSERT_TRUE(carryOut(*reference)) << name;
        const DeskState fresh = deskState(reference->run.dataDir(), reference->db);
        ASSERT_NE(old, fresh) << name;
        int sawOld = 0, sawNew = 0;
        for (int at = 1; at < 1000; ++at) {
            const auto desk = freshDesk();
            QString step;
            const testsupport::Stop stop = testsupport::runStoppedAt(
                at, [&] { carryOut(*desk); }, &step);
            ASSERT_NE(stop, testsupport::Stop::Failed) << name << " at step " << at;
            if (stop == testsupport::Stop::Finished) break;
            const store::Settlement settled = store::settleDataFolder(desk->run.dataDir());
            ASSERT_FALSE(settled.blocked()) << settled.error.toStdString();
            const DeskState now = deskState(desk->run.dataDir(), desk->db);
            const bool isOld = now == old, isNew = now == fresh;
            EXPECT_TRUE(isOld || isNew)
                << name << ", killed after step " << at << " (" << step.toStdString() << "): tables "
                << (now.tables == old.tables     ? "old"
                    : now.tables == fresh.tables ? "new"
                                                 : "neither")
                << ", values " << now.values.toStdString();
            if (isNew) {
                ++sawNew;
                EXPECT_EQ(maintenance::safetyCopies(maintenance::safetyFolderFor(desk->run.dataDir())).size(),
                          1);
            } else if (isOld) {
                ++sawOld;
                EXPECT_TRUE(
                    maintenance::safetyCopies(maintenance::safetyFolderFor(desk->run.dataDir())).isEmpty());
            }
        }
        EXPECT_GT(sawOld, 0) << name;
        EXPECT_GT(sawNew, 0) << name;
    }
}

}  // namespace
