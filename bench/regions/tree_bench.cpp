// Opening a region of the tree at the size of a big office: 100,000 customers
// in regions of five levels, the opened region holding 10,000 of them.
#include "bench/regions/big_data.h"
#include "bench/widget_bench_main.h"
#include "regions/region_tree.h"
#include "regions/region_model.h"

#include <QApplication>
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

// The operator opens the level-5 region that holds 10,000 customers: the
// customer table is walked and 10,000 items are added.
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
        view.collapseItem(hot);
        qDeleteAll(hot->takeChildren());
        hot->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        QApplication::processEvents();
        state.ResumeTiming();
        view.expandItem(hot);  // runs ExpandRegionItem
        QApplication::processEvents();  // and the view lays the new items out
    }
    state.counters["items"] = hot->childCount();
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
    for (auto _ : state) {
        view.collapseItem(four);
        qDeleteAll(four->takeChildren());
        view.expandItem(four);
    }
    state.counters["items"] = four->childCount();
}
BENCHMARK(BM_OpenRegionWithSubRegions)->Unit(benchmark::kMillisecond);

// The part of opening that reads the table: the 100,000 customers are walked
// for the 10,000 of the region.
void BM_WalkCustomerTable(benchmark::State& state) {
    auto& d = data();
    for (auto _ : state) benchmark::DoNotOptimize(regions::customersOf(*d.program, d.hot()));
}
BENCHMARK(BM_WalkCustomerTable)->Unit(benchmark::kMillisecond);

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
    return runWidgetBenchmarks(argc, argv, [] { data(); });
}
