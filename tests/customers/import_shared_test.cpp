// dorvane-import into a data folder whose tables are a shared database's:
// the rows land for every desk, and an import killed on its way lands
// nothing (one transaction on the server).

#include "platform/core/ini_file.h"
#include "store/record_store.h"
#include "store/tables.h"
#include "tests/support/pg_cluster.h"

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
}

}  // namespace
