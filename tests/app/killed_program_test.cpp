// The real program killed with SIGKILL at random instants of a run of
// customer saves made through its main window, twenty times over one data
// folder: afterwards every record file of the folder opens, the region table
// is as it was, and the customer table holds every earlier run's saves and a
// prefix of the killed run's: every save reported, at most one more.
#include "store/record_store.h"
#include "store/tables.h"
#include "tests/support/run_dir.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <chrono>
#include <random>
#include <thread>

#include <gtest/gtest.h>

namespace {

QByteArray photoOf(int run, int k) {
    QByteArray bytes;
    for (int i = 0; i < 2000 + k * 13; ++i) bytes.append(char((i * 31 + k + run) % 251));
    return bytes;
}

struct Saved {
    QString name;
    QString address;
    QByteArray photo;
    bool operator==(const Saved&) const = default;
};

Saved savedBy(int run, int k) {
    return {QStringLiteral("第%1轮客户%2").arg(run).arg(k), QStringLiteral("地址%1").arg(k),
            k % 3 == 0 ? photoOf(run, k) : QByteArray()};
}

TEST(KilledProgram, EveryFileOpensAndHoldsAPrefixOfTheSaves) {
    testsupport::TempRunDir run;
    {
        store::RecordStore db;
        store::Table regions = db.open(run.data(QLatin1String(store::kRegionFile)), store::regionLayout());
        regions.append({QStringLiteral("华北"), QString(), QStringLiteral("一级子项"), QString()});
        regions.append(
            {QStringLiteral("北京"), QString(), QStringLiteral("二级子项"), QStringLiteral("华北")});
    }
    QFile settings(run.data(QLatin1String(store::kSettingsFile)));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("[jbxx]\r\ngsmc=x\r\ngsdz=x\r\ngsdh1=x\r\nlxr=x\r\n");
    settings.close();
    const auto regionBytes = [&] {
        QFile f(run.data(QLatin1String(store::kRegionFile)));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    };
    const QByteArray regionsBefore = regionBytes();

    const unsigned seed = 20261213;
    std::mt19937 random(seed);
    std::vector<Saved> expected;
    for (int round = 1; round <= 20; ++round) {
        SCOPED_TRACE("seed " + std::to_string(seed) + ", run " + std::to_string(round));
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(APP_SAVE_RUN),
                      {run.runDir(), QString::number(round), QStringLiteral("100000")});
        ASSERT_TRUE(program.waitForStarted());
        // Killed after a random number of saves (none to a dozen), a random
        // moment into the next ones.
        const int savesBeforeKill = int(random() % 13);
        QByteArray output;
        while (output.count('\n') < savesBeforeKill && program.state() == QProcess::Running) {
            program.waitForReadyRead(1000);
            output += program.readAllStandardOutput();
        }
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 40000));
        program.kill();
        ASSERT_TRUE(program.waitForFinished());
        const QByteArray errors = program.readAllStandardError();
        ASSERT_EQ(program.exitStatus(), QProcess::CrashExit) << errors.toStdString();
        EXPECT_FALSE(errors.contains("box:")) << errors.toStdString();
        output += program.readAllStandardOutput();
        const QList<QByteArray> lines = output.trimmed().split('\n');
        const int reported = output.trimmed().isEmpty() ? 0 : lines.last().toInt();
        ASSERT_GE(reported, savesBeforeKill);

        // Every record file of the folder opens.
        for (const QString& name : QDir(run.dataDir()).entryList({QStringLiteral("*.edb")}, QDir::Files)) {
            store::RecordStore db;
            EXPECT_NO_THROW(db.open(run.data(name))) << name.toStdString();
        }
        EXPECT_EQ(regionBytes(), regionsBefore);

        std::vector<Saved> found;
        {
            store::RecordStore db;
            store::Table customers = db.open(run.data(QLatin1String(store::kCustomerFile)));
            for (customers.first(); !customers.atEnd(); customers.skip())
                found.push_back({customers.readText(store::customer::Name),
                                 customers.readText(store::customer::Address),
                                 customers.read(store::customer::Photo).toByteArray()});
        }
        std::vector<Saved> withReported = expected, withOneMore = expected;
        for (int k = 1; k <= reported; ++k) withReported.push_back(savedBy(round, k));
        withOneMore = withReported;
        withOneMore.push_back(savedBy(round, reported + 1));
        ASSERT_TRUE(found == withReported || found == withOneMore)
            << "customers found: " << found.size() << ", expected " << withReported.size() << " or one more";
        expected = found;
    }
}

}  // namespace
