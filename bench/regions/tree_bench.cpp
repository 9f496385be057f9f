// Opening a region of the tree at the size of a big office: 100,000 customers
// in regions of five levels, the opened region holding 10,000 of them.
#include "bench/regions/big_data.h"
#include "bench/widget_bench_main.h"
#include "regions/region_model.h"
#include "regions/region_tree.h"

#include <QApplication>
#include <QFile>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

namespace {

benchdata::BigData& data() {
    static benchdata::BigData d;
    return d;
}

QTreeWidgetItem* openPath(QTreeWidget& view, const QStringList& path) {
    QTreeWidgetItem* item = nullptr;
    for (const QString& name : path) {
        QTreeWidgetItem* next = nullptr;
        if (!item) {
            for (int i = 0; i < view.topLevelItemCount() && !next; ++i)
                if (view.topLevelItem(i)->text(0) == name) next = view.topLevelItem(i);
        } else {
            for (int i = 0; i < item->childCount() && !next; ++i)
                if (item->child(i)->text(0) == name) next = item->child(i);
        }
        item = next;
        if (!item) return nullptr;
        view.expandItem(item);
    }
    return item;
}

// A region item as it stands before its first opening: the old item (with
// whatever it loaded) is replaced by a fresh one of the same name. Returns it.
QTreeWidgetItem* freshRegionItem(regions::RegionTree& tree, QTreeWidgetItem* parent, QTreeWidgetItem* old) {
    const QString name = old->text(0);
    tree.deleteItem(tree.indexOf(old));
    const int index = tree.addChild(tree.indexOf(parent), name, true);
    return tree.itemAt(index);
}

// Resident memory of the process now and at its peak, in MiB.
double residentMiB(const char* key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').first().toDouble() / 1024;
    return 0;
}

void countMemory(benchmark::State& state) {
    state.counters["rss MiB"] = residentMiB("VmRSS:");
    state.counters["peak rss MiB"] = residentMiB("VmHWM:");
}

// The operator opens the level-5 region that holds 10,000 customers: their
// names are looked up in the customer table and 10,000 items are added and
// laid out. The region item is a fresh one each time, as on the first
// opening in a run.
void BM_OpenRegionWith10000Customers(benchmark::State& state) {
    auto& d = data();
    QTreeWidget view;
    view.resize(185, 498);
    view.show();
    regions::RegionTree tree(*d.program, &view);
    tree.buildFirstLevel();
    QStringList parents = d.hotPath;
    parents.removeLast();
    QTreeWidgetItem* parent = openPath(view, parents);
    QTreeWidgetItem* hot = nullptr;
    for (int i = 0; parent && i < parent->childCount(); ++i)
        if (parent->child(i)->text(0) == d.hot()) hot = parent->child(i);
    if (!hot) {
        state.SkipWithError("hot region not in the tree");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        hot = freshRegionItem(tree, parent, hot);
        QApplication::processEvents();
        state.ResumeTiming();
        view.expandItem(hot);           // runs ExpandRegionItem
        QApplication::processEvents();  // and the view lays the new items out
    }
    if (hot->childCount() != benchdata::kHotCustomers)
        state.SkipWithError("the region did not open to its customers");
    state.counters["items"] = hot->childCount();
    countMemory(state);
}
BENCHMARK(BM_OpenRegionWith10000Customers)->Unit(benchmark::kMillisecond);

// Opening a level-4 region: its sub-regions are found in the region table.
void BM_OpenRegionWithSubRegions(benchmark::State& state) {
    auto& d = data();
    QTreeWidget view;
    regions::RegionTree tree(*d.program, &view);
    tree.buildFirstLevel();
    QStringList parents = d.hotPath;
    parents.removeLast();
    QTreeWidgetItem* four = openPath(view, parents);
    QTreeWidgetItem* three = four ? four->parent() : nullptr;
    if (!three) {
        state.SkipWithError("level-4 region not in the tree");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        four = freshRegionItem(tree, three, four);
        state.ResumeTiming();
        view.expandItem(four);
    }
    if (four->childCount() != benchdata::kFanOut)
        state.SkipWithError("the region did not open to its sub-regions");
    state.counters["items"] = four->childCount();
}
BENCHMARK(BM_OpenRegionWithSubRegions)->Unit(benchmark::kMillisecond);

// The read part of opening the big region: the names of its 10,000
// customers from the customer table (the table open, as while the main
// window lives). The rest of BM_OpenRegionWith10000Customers is the items.
void BM_ReadRegionCustomers(benchmark::State& state) {
    auto& d = data();
    for (auto _ : state) {
        const QStringList names = regions::customersOf(*d.program, d.hot());
        if (names.size() != benchdata::kHotCustomers) state.SkipWithError("wrong count");
    }
    countMemory(state);
}
BENCHMARK(BM_ReadRegionCustomers)->Unit(benchmark::kMillisecond);

// The same read as the first one after the table was opened (a new
// connection with nothing read yet; the file itself in the system's cache).
void BM_ReadRegionCustomersAfterOpen(benchmark::State& state) {
    auto& d = data();
    for (auto _ : state) {
        state.PauseTiming();
        d.program->closeAllTables();
        d.program->table(store::kCustomerFile);
        state.ResumeTiming();
        const QStringList names = regions::customersOf(*d.program, d.hot());
        if (names.size() != benchdata::kHotCustomers) state.SkipWithError("wrong count");
    }
    countMemory(state);
}
BENCHMARK(BM_ReadRegionCustomersAfterOpen)->Unit(benchmark::kMillisecond);

// A saved customer goes under every item of its region in a tree that holds
// the 10,000 customers of the opened region.
void BM_AttachCustomerInBigTree(benchmark::State& state) {
    auto& d = data();
    QTreeWidget view;
    regions::RegionTree tree(*d.program, &view);
    tree.buildFirstLevel();
    openPath(view, d.hotPath);
    for (auto _ : state) benchmark::DoNotOptimize(tree.attachCustomer(QStringLiteral("新客户"), d.hot()));
    state.counters["tree items"] = tree.count();
}
BENCHMARK(BM_AttachCustomerInBigTree)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The lookup index is made by the first lookup of a file's life, once
    // (BM_FirstRegionLookupMakesIndex of the store benchmarks): made here,
    // before any timing.
    return runWidgetBenchmarks(argc, argv, [] { regions::customersOf(*data().program, data().hot()); });
}
