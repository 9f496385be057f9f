// The shared database against the record files, at 100,000 customers: the
// same program calls over each engine in the same run (walking the customers,
// opening a region of 10,000 in the tree, the short-code lookup, a save), then
// ten desks saving 1,000 customers each at once, and the delay from a save on
// one desk to its notice on another.
//
// The server is a throwaway cluster on a Unix socket, started for the run
// (scripts/pg-test-cluster.sh) and removed at its end; it syncs its writes to
// disk, as the record files do.

#include "customers/customer_model.h"
#include "program/program.h"
#include "regions/region_levels.h"
#include "regions/region_model.h"
#include "store/database_copy.h"
#include "store/record_store.h"
#include "store/tables.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>

#include <benchmark/benchmark.h>

namespace {

namespace cf = store::customer;

constexpr int kCustomers = 100000;
constexpr int kInBigRegion = 10000;
const QString kBigRegion = QStringLiteral("东大街");

QString clusterDir;
QString conninfo;  // the bench database

bool cluster(const QString& action) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Synced to disk like the record files it is compared with.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PG_TEST_DURABLE"), QStringLiteral("1"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("bash"),
            {QStringLiteral(DORVANE_SOURCE_DIR "/scripts/pg-test-cluster.sh"), action, clusterDir});
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

store::Values customer(int i) {
    store::Values v(cf::kFieldCount, QString());
    v[cf::Name - 1] = QStringLiteral("客户%1有限公司").arg(i, 6, 10, QLatin1Char('0'));
    v[cf::Address - 1] = QStringLiteral("河南省郑州市金水路%1号").arg(i % 997);
    v[cf::Contact - 1] = QStringLiteral("张%1").arg(i % 100);
    v[cf::Phone1 - 1] = QStringLiteral("0371-%1").arg(60000000 + i);
    v[cf::Region - 1] = i <= kInBigRegion ? kBigRegion : QStringLiteral("区%1").arg(i % 90);
    v[cf::ShortCode - 1] = QStringLiteral("KH%1").arg(i, 6, 10, QLatin1Char('0'));
    v[cf::Remarks - 1] = QStringLiteral("备注");
    v[cf::Photo - 1] = i % 20 == 0 ? QByteArray(2048, char(i % 251)) : QByteArray();
    return v;
}

// A data folder with the same records in each engine: index 0 the record
// files, 1 the database.
struct Desks {
    QTemporaryDir files, shared;
    std::unique_ptr<app::Program> program[2];

    Desks() {
        {
            store::RecordStore s;
            store::Table regions =
                s.open(QDir(files.path()).filePath(QLatin1String(store::kRegionFile)), store::regionLayout());
            const QStringList chain = {QStringLiteral("华北"), QStringLiteral("河北"),
                                       QStringLiteral("石家庄"), QStringLiteral("长安区"), kBigRegion};
            std::vector<store::Values> rows;
            for (int level = 1; level <= 5; ++level)
                rows.push_back({chain[level - 1], QString(), regions::RegionLevelName(level),
                                level > 1 ? chain[level - 2] : QString()});
            regions.appendAll(rows);
            std::vector<store::Values> many;
            many.reserve(kCustomers);
            for (int i = 1; i <= kCustomers; ++i) many.push_back(customer(i));
            s.open(QDir(files.path()).filePath(QLatin1String(store::kCustomerFile)), store::customerLayout())
                .appendAll(many);
        }
        store::copySharedTables(files.path(), conninfo);
        QFile ini(QDir(shared.path()).filePath(QLatin1String(store::kSettingsFile)));
        ini.open(QIODevice::WriteOnly);
        ini.write(QStringLiteral("[database]\nconnection=%1\n").arg(conninfo).toUtf8());
        ini.close();
        // A Program's data folder is its run folder's data/.
        for (int e = 0; e < 2; ++e) {
            const QString run = (e == 0 ? files.path() : shared.path()) + QStringLiteral("/run");
            QDir().mkpath(run);
            QFile::link(e == 0 ? files.path() : shared.path(), run + QStringLiteral("/data"));
            program[e] = std::make_unique<app::Program>(run, run + QStringLiteral("/registry.ini"));
        }
    }
};

Desks& desks() {
    static Desks d;
    return d;
}

void BM_EngineWalk(benchmark::State& state) {
    app::Program& program = *desks().program[state.range(0)];
    for (auto _ : state) {
        store::Table t = program.table(store::kCustomerFile);
        qsizetype chars = 0;
        for (t.first(); !t.atEnd(); t.skip())
            for (int f = 1; f <= cf::kFieldCount; ++f) chars += t.read(f).toString().size();
        benchmark::DoNotOptimize(chars);
    }
}
BENCHMARK(BM_EngineWalk)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_EngineOpenRegion(benchmark::State& state) {
    app::Program& program = *desks().program[state.range(0)];
    for (auto _ : state) {
        const regions::ItemChildren c = regions::childrenOf(program, kBigRegion, 5);
        if (c.names.size() != kInBigRegion)
            state.SkipWithError("the region did not give its 10,000 customers");
    }
}
BENCHMARK(BM_EngineOpenRegion)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_EngineShortCode(benchmark::State& state) {
    app::Program& program = *desks().program[state.range(0)];
    customers::CustomerModel& model = customers::CustomerModel::of(program);
    const QString last = QStringLiteral("KH%1").arg(kCustomers - 3, 6, 10, QLatin1Char('0'));
    for (auto _ : state)
        if (!model.findByShortCode(last)) state.SkipWithError("not found");
}
BENCHMARK(BM_EngineShortCode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_EngineSave(benchmark::State& state) {
    app::Program& program = *desks().program[state.range(0)];
    customers::CustomerModel& model = customers::CustomerModel::of(program);
    int i = kCustomers;
    for (auto _ : state) model.add(customer(++i));
}
BENCHMARK(BM_EngineSave)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(200);

// Ten desks, each its own connection, saving 1,000 customers one by one at
// once: every one of the 10,000 must be there afterwards.
void BM_TenDesksSaving(benchmark::State& state) {
    constexpr int kDesks = 10, kEach = 1000;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir folder;
        QFile ini(QDir(folder.path()).filePath(QLatin1String(store::kSettingsFile)));
        ini.open(QIODevice::WriteOnly);
        ini.write(QStringLiteral("[database]\nconnection=%1\n").arg(conninfo).toUtf8());
        ini.close();
        const QString path = QDir(folder.path()).filePath(QLatin1String(store::kCustomerFile));
        store::RecordStore counter;
        const int before = counter.open(path, store::customerLayout()).count();
        std::atomic<int> errors{0};
        state.ResumeTiming();
        std::vector<std::thread> threads;
        for (int d = 0; d < kDesks; ++d)
            threads.emplace_back([&, d] {
                try {
                    store::RecordStore desk;
                    store::Table t = desk.open(path, store::customerLayout());
                    for (int i = 0; i < kEach; ++i) t.append(customer(1000000 + d * kEach + i));
                } catch (const store::StoreError&) {
                    ++errors;
                }
            });
        for (std::thread& t : threads) t.join();
        state.PauseTiming();
        store::RecordStore after;
        const int added = after.open(path, store::customerLayout()).count() - before;
        if (errors > 0 || added != kDesks * kEach)
            state.SkipWithError("not every desk's customers are there");
        state.counters["saved"] = added;
        state.ResumeTiming();
    }
    state.counters["saves/s"] =
        benchmark::Counter(double(kDesks * kEach) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TenDesksSaving)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// From a save on one desk to its notice taken in on another (polled as the
// program does, but without its fifth of a second between looks).
void BM_NoticeDelay(benchmark::State& state) {
    QTemporaryDir a, b;
    for (const QTemporaryDir* d : {&a, &b}) {
        QFile ini(QDir(d->path()).filePath(QLatin1String(store::kSettingsFile)));
        ini.open(QIODevice::WriteOnly);
        ini.write(QStringLiteral("[database]\nconnection=%1\n").arg(conninfo).toUtf8());
    }
    store::RecordStore deskA, deskB;
    store::Table ta =
        deskA.open(QDir(a.path()).filePath(QLatin1String(store::kCustomerFile)), store::customerLayout());
    deskB.open(QDir(b.path()).filePath(QLatin1String(store::kCustomerFile)), store::customerLayout());
    int i = 2000000;
    for (auto _ : state) {
        ta.append(customer(++i));
        bool seen = false;
        QElapsedTimer t;
        t.start();
        while (!seen && t.elapsed() < 5000)
            for (const auto& [path, changes] : deskB.takeOutsideChanges())
                for (const store::OutsideChange& c : changes)
                    seen = seen || (c.kind == store::OutsideChange::Kind::Added && c.key == ta.key());
        if (!seen) state.SkipWithError("no notice within 5 s");
    }
}
BENCHMARK(BM_NoticeDelay)->Unit(benchmark::kMillisecond)->Iterations(100);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    clusterDir = QStringLiteral("/tmp/dorvane-bench-pg-%1").arg(QCoreApplication::applicationPid());
    if (!cluster(QStringLiteral("start"))) {
        std::fprintf(stderr, "database_bench: the PostgreSQL server could not be started\n");
        return 1;
    }
    conninfo = QStringLiteral("host=%1 user=dorvane dbname=postgres").arg(clusterDir);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    cluster(QStringLiteral("stop"));
    return 0;
}
