// The query by pronunciation over 100,000 customers of the demo data against
// a plain scan of the same field. The goal: the query takes at most three
// times as long as the plain scan.
//
//   BM_QueryCopyOut/1      the query as the window runs it: the customers
//                          whose name sounds like the typed text copied out
//                          to cxb.edb, with their record numbers
//   BM_QueryCopyOut/0      the same copy-out with a plain substring test
//   BM_MatchColumn/1, /0   the two tests alone, over the name column read
//                          once (the cost of matching without the copy)
#include "reports/query_match.h"
#include "store/tables.h"
#include "tools/demo/demo_data.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <memory>

#include <benchmark/benchmark.h>

namespace {

constexpr int kCustomers = 100000;

struct Folder {
    std::unique_ptr<QTemporaryDir> dir;
    store::RecordStore store;
    store::Table customers;
    QString target;
    QStringList names;
};

Folder& folder() {
    static Folder f;
    if (f.dir) return f;
    const QString base =
        QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    f.dir = std::make_unique<QTemporaryDir>(base + QStringLiteral("/dorvane-query-XXXXXX"));
    demo::Options o;
    o.customers = kCustomers;
    o.dataDir = f.dir->filePath(QStringLiteral("data"));
    const demo::Outcome out = demo::writeDemoData(o);
    if (!out.ok) qFatal("%s", qPrintable(out.error));
    f.customers = f.store.open(o.dataDir + QStringLiteral("/") + QLatin1String(store::kCustomerFile));
    f.target = o.dataDir + QStringLiteral("/") + QLatin1String(store::kQueryResultFile);
    f.names = f.customers.readColumn(store::customer::Name);
    return f;
}

// 科技 (keji): found in many names, with homophones among them.
const QString kTyped = QStringLiteral("科技");

void BM_QueryCopyOut(benchmark::State& state) {
    Folder& f = folder();
    const bool bySound = state.range(0) == 1;
    std::size_t found = 0;
    for (auto _ : state) {
        if (bySound) {
            found = reports::copyOutMatches(f.customers, store::customer::Name, kTyped, f.target).size();
        } else {
            std::vector<int> records;
            int visited = 0;
            f.customers.copyOut(f.target, [&](const store::RecordView& r) {
                ++visited;
                if (!r.text(store::customer::Name).contains(kTyped)) return false;
                records.push_back(visited);
                return true;
            });
            found = records.size();
        }
    }
    state.counters["found"] = double(found);
}
BENCHMARK(BM_QueryCopyOut)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MatchColumn(benchmark::State& state) {
    Folder& f = folder();
    const bool bySound = state.range(0) == 1;
    std::size_t found = 0;
    for (auto _ : state) {
        found = 0;
        if (bySound) {
            const reports::QueryMatch m(kTyped, store::FieldType::Text);
            for (const QString& name : f.names) found += m.matches(name);
        } else {
            for (const QString& name : f.names) found += name.contains(kTyped);
        }
    }
    state.counters["found"] = double(found);
}
BENCHMARK(BM_MatchColumn)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    folder();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
