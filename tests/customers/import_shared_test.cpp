// dorvane-import into a data folder whose tables are a shared database's:
// the rows land for every desk, and an import killed on its way lands
// nothing (one transaction on the server). An import whose commit is
// answered nowhere (the connection lost just then) finds out whether it was
// written before it says anything, so that running it again adds nothing
// twice. And on both engines, a file imported before is imported again only
// with --again.

#include "platform/core/ini_file.h"
#include "store/record_store.h"
#include "store/tables.h"
#include "tests/store/commit_proxy.h"
#include "tests/support/pg_cluster.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

namespace cf = store::customer;

class ImportSharedTest : public ::testing::Test {
protected:
    void SetUp() override {
        DORVANE_REQUIRE_PG();
        db_ = std::make_unique<testsupport::TestDatabase>();
        platform::IniFile(dir_.filePath(QLatin1String(store::kSettingsFile)))
            .write(QStringLiteral("database"), QStringLiteral("connection"), db_->conninfo());
        store::Values v(cf::kFieldCount, QString());
        v[cf::Name - 1] = QStringLiteral("老客户");
        v[cf::Region - 1] = QStringLiteral("华北");
        v[cf::Photo - 1] = QByteArray();
        store::RecordStore s;
        s.open(path(store::kCustomerFile), store::customerLayout()).append(v);
        s.open(path(store::kRegionFile), store::regionLayout())
            .append({QStringLiteral("华北"), QStringLiteral("HB"), QStringLiteral("一级子项"), QString()});
    }
    QString path(const char* file) const { return dir_.filePath(QLatin1String(file)); }
    QString csv(int rows) const {
        const QString file = sheets_.filePath(QStringLiteral("客户.csv"));
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write(QStringLiteral("客户名称,所属地区,公司电话1\n").toUtf8());
        for (int i = 1; i <= rows; ++i)
            f.write(QStringLiteral("新客户%1,%2,0371-%3\n")
                        .arg(i)
                        .arg(i % 2 ? QStringLiteral("华北") : QStringLiteral("华中"))
                        .arg(100000 + i)
                        .toUtf8());
        return file;
    }
    int customers() const {
        store::RecordStore s;
        return s.open(path(store::kCustomerFile), store::customerLayout()).count();
    }
    int imports() const {
        return testsupport::querySql(db_->name(), QStringLiteral("SELECT count(*) FROM drjl")).toInt();
    }
    void connectThrough(const QString& conninfo) {
        platform::IniFile(dir_.filePath(QLatin1String(store::kSettingsFile)))
            .write(QStringLiteral("database"), QStringLiteral("connection"), conninfo);
    }
    struct Run {
        int code = -1;
        QString out, err;
    };
    Run importCli(const QStringList& args) const {
        QProcess p;
        p.start(QStringLiteral(DORVANE_IMPORT_CLI), args);
        p.waitForFinished(120000);
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }

    std::unique_ptr<testsupport::TestDatabase> db_;
    QTemporaryDir dir_, sheets_;
};

TEST_F(ImportSharedTest, RowsAndNewRegionsLandInTheDatabase) {
    // Another desk, open on the same database while the import runs.
    store::RecordStore watching;
    store::Table watched = watching.open(path(store::kCustomerFile), store::customerLayout());
    ASSERT_EQ(watched.count(), 1);
    QProcess p;
    p.start(QStringLiteral(DORVANE_IMPORT_CLI), {csv(3), dir_.path()});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_EQ(customers(), 4);
    // The import's rows reach it as notices of the other process's change.
    std::vector<store::OutsideChange> seen;
    QElapsedTimer t;
    t.start();
    while (watched.count() < 4 && t.elapsed() < 5000) {
        for (const auto& [file, changes] : watching.takeOutsideChanges())
            seen.insert(seen.end(), changes.begin(), changes.end());
        QThread::msleep(10);
    }
    EXPECT_EQ(watched.count(), 4);
    ASSERT_EQ(seen.size(), 3u);
    for (const store::OutsideChange& c : seen) EXPECT_EQ(c.kind, store::OutsideChange::Kind::Added);
    watched.goTo(4);
    EXPECT_EQ(watched.readText(cf::Name), QStringLiteral("新客户3"));
    store::RecordStore other;  // another desk's view of the same database
    QTemporaryDir desk;
    platform::IniFile(desk.filePath(QLatin1String(store::kSettingsFile)))
        .write(QStringLiteral("database"), QStringLiteral("connection"), db_->conninfo());
    store::Table regions =
        other.open(desk.filePath(QLatin1String(store::kRegionFile)), store::regionLayout());
    EXPECT_EQ(regions.readColumn(store::region::Name), (QStringList{"华北", "华中"}));
    EXPECT_FALSE(QFileInfo::exists(path(store::kCustomerFile)));  // no record file was made
}

TEST_F(ImportSharedTest, AnImportKilledOnItsWayLandsNothing) {
    const QString file = csv(60000);
    QProcess p;
    p.start(QStringLiteral(DORVANE_IMPORT_CLI), {file, dir_.path()});
    ASSERT_TRUE(p.waitForStarted());
    // Killed once its rows are on their way into the server.
    QElapsedTimer t;
    t.start();
    bool writing = false;
    while (!writing && t.elapsed() < 60000 && p.state() == QProcess::Running) {
        writing =
            testsupport::querySql(QStringLiteral("postgres"),
                                  QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = '%1' "
                                                 "AND backend_xid IS NOT NULL")
                                      .arg(db_->name()))
                .toInt() > 0;
        if (!writing) QThread::msleep(5);
    }
    ASSERT_TRUE(writing) << "the import ended before it was seen writing";
    p.kill();
    p.waitForFinished();
    EXPECT_EQ(customers(), 1);
    store::RecordStore s;
    EXPECT_EQ(s.open(path(store::kRegionFile), store::regionLayout()).count(), 1);
    EXPECT_EQ(imports(), 0);  // nor its entry in the table of imports
}

struct LossCase {
    const char* name;
    testsupport::CommitProxy::Loss loss;
    bool refuseAfter;  // the server stays away for the look
    int code;          // the first run's exit code
    const char* told;  // what it says
    bool written;
};

const LossCase kLosses[] = {
    {"TheAnswerIsLost", testsupport::CommitProxy::Loss::Answer, false, 0, "这次导入已经写入", true},
    {"TheCommitIsLost", testsupport::CommitProxy::Loss::Commit, false, 2, "查明这次导入没有写入", false},
    {"TheServerStaysAway", testsupport::CommitProxy::Loss::Answer, true, 2, "不知道这次导入是否已经写入",
     true},
};

class ImportLossTest : public ImportSharedTest, public ::testing::WithParamInterface<LossCase> {};

TEST_P(ImportLossTest, ALostCommitIsLookedUpAndTheSecondRunAddsNothing) {
    const LossCase& c = GetParam();
    const QString file = csv(5);
    testsupport::CommitProxy proxy(testsupport::PgCluster::instance().host(), c.loss, "INSERT INTO drjl");
    proxy.refuseAfterLoss(c.refuseAfter);
    connectThrough(proxy.conninfo(db_->name()));
    // Rows that match a customer are added anyway: a second run that went
    // through would add every customer twice.
    const Run first = importCli({file, dir_.path(), "--on-duplicate", "add"});
    ASSERT_TRUE(proxy.lost());
    EXPECT_EQ(first.code, c.code) << first.err.toStdString();
    EXPECT_TRUE((first.out + first.err).contains(QString::fromUtf8(c.told)))
        << (first.out + first.err).toStdString();
    connectThrough(db_->conninfo());
    EXPECT_EQ(customers(), c.written ? 6 : 1);
    EXPECT_EQ(imports(), c.written ? 1 : 0);

    // Run again: a file that went in is imported already; one that did not
    // goes in now. Either way every customer is there once.
    const Run second = importCli({file, dir_.path(), "--on-duplicate", "add"});
    if (c.written) {
        EXPECT_EQ(second.code, 2);
        EXPECT_TRUE(second.err.contains(QStringLiteral("已经在"))) << second.err.toStdString();
        EXPECT_TRUE(second.err.contains(QStringLiteral("--again"))) << second.err.toStdString();
    } else {
        EXPECT_EQ(second.code, 0) << second.err.toStdString();
    }
    EXPECT_EQ(customers(), 6);
    EXPECT_EQ(imports(), 1);
}

INSTANTIATE_TEST_SUITE_P(Losses, ImportLossTest, ::testing::ValuesIn(kLosses),
                         [](const ::testing::TestParamInfo<LossCase>& info) {
                             return std::string(info.param.name);
                         });

// --- Both engines: a file imported before ----------------------------------------

class ImportAgainTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (GetParam()) {
            DORVANE_REQUIRE_PG();
            db_ = std::make_unique<testsupport::TestDatabase>();
            platform::IniFile(dir_.filePath(QLatin1String(store::kSettingsFile)))
                .write(QStringLiteral("database"), QStringLiteral("connection"), db_->conninfo());
        }
        store::RecordStore s;
        s.open(path(store::kCustomerFile), store::customerLayout());
        s.open(path(store::kRegionFile), store::regionLayout())
            .append({QStringLiteral("华北"), QStringLiteral("HB"), QStringLiteral("一级子项"), QString()});
    }
    QString path(const char* file) const { return dir_.filePath(QLatin1String(file)); }
    QString sheet(const QString& name, const QString& rows) const {
        const QString file = sheets_.filePath(name);
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write((QStringLiteral("客户名称,所属地区\n") + rows).toUtf8());
        return file;
    }
    int count(const char* file) const {
        store::RecordStore s;
        return s.open(path(file), *store::layoutForFile(QLatin1String(file))).count();
    }
    // The tool's exit code; its standard error into err.
    int run(const QStringList& args, QString* err) const {
        QProcess p;
        p.start(QStringLiteral(DORVANE_IMPORT_CLI), args);
        p.waitForFinished(60000);
        *err = QString::fromUtf8(p.readAllStandardError());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    std::unique_ptr<testsupport::TestDatabase> db_;
    QTemporaryDir dir_, sheets_;
};

TEST_P(ImportAgainTest, AFileImportedBeforeIsImportedAgainOnlyWithAgain) {
    const QString file = sheet(QStringLiteral("客户.csv"), QStringLiteral("甲公司,华北\n乙公司,华北\n"));
    QString err;
    ASSERT_EQ(run({file, dir_.path()}, &err), 0) << err.toStdString();
    EXPECT_EQ(count(store::kCustomerFile), 2);
    // The import is written down with the file's SHA-256.
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        store::RecordStore s;
        store::Table imports = s.open(path(store::kImportFile), store::importLayout());
        ASSERT_EQ(imports.count(), 1);
        imports.first();
        EXPECT_EQ(
            imports.readText(store::imported::FileHash),
            QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex()));
        EXPECT_EQ(imports.readText(store::imported::FileName), QFileInfo(file).absoluteFilePath());
        EXPECT_TRUE(imports.read(store::imported::Time).toDateTime().isValid());
        EXPECT_EQ(imports.readText(store::imported::Result),
                  QStringLiteral("新增 2 个客户，更新 0 个，跳过 0 个，拒绝 0 行。"));
    }

    // The same bytes under another name: refused, nothing written.
    const QString copy = sheets_.filePath(QStringLiteral("副本.csv"));
    ASSERT_TRUE(QFile::copy(file, copy));
    EXPECT_EQ(run({copy, dir_.path(), "--on-duplicate", "add"}, &err), 2);
    EXPECT_TRUE(err.contains(QStringLiteral("这个文件（客户.csv）已经在"))) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("新增 2 个客户"))) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("--again"))) << err.toStdString();
    EXPECT_EQ(count(store::kCustomerFile), 2);
    EXPECT_EQ(count(store::kImportFile), 1);

    // With --again it goes in, and is written down once more.
    EXPECT_EQ(run({copy, dir_.path(), "--on-duplicate", "add", "--again"}, &err), 0) << err.toStdString();
    EXPECT_EQ(count(store::kCustomerFile), 4);
    EXPECT_EQ(count(store::kImportFile), 2);
    // A file of other bytes is another import.
    EXPECT_EQ(run({sheet(QStringLiteral("新.csv"), QStringLiteral("丙公司,华北\n")), dir_.path()}, &err), 0)
        << err.toStdString();
    EXPECT_EQ(count(store::kCustomerFile), 5);
}

INSTANTIATE_TEST_SUITE_P(Engines, ImportAgainTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Database" : "Files");
                         });

}  // namespace
