// The customer form at the size of a big office (100,000 customers, the tree
// showing a region of 10,000): saving a customer and stepping to the next.
#include "bench/regions/big_data.h"
#include "bench/widget_bench_main.h"
#include "customers/customer_form_page.h"
#include "regions/region_tree.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTreeWidget>

#include <memory>

#include <benchmark/benchmark.h>

namespace {

struct Setup {
    benchdata::BigData data;
    QTreeWidget view;
    regions::RegionTree tree{*data.program, &view};
    customers::CustomerFormPage page{*data.program};

    Setup() {
        page.applyOperatorLevel(app::OperatorLevel::Advanced);
        page.checkAllLevelsFilter();
        page.setReadOnlyState();
        page.FillRegionList(0);
        tree.buildFirstLevel();
        page.applyOperatorLevel(app::OperatorLevel::Advanced);
        // Open the path down to the region of 10,000 customers.
        QTreeWidgetItem* item = nullptr;
        for (const QString& name : data.hotPath) {
            auto found = view.findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
            item = found.isEmpty() ? nullptr : found.first();
            if (item) view.expandItem(item);
        }
        view.show();
        page.show();
        page.continueEntry();
    }
};

// Made before the runs, and gone before the QApplication is.
std::unique_ptr<Setup> g_setup;

Setup& setup() {
    if (!g_setup) g_setup = std::make_unique<Setup>();
    return *g_setup;
}

// 继续 was pressed; the operator fills in a name and the region and saves:
// one record appended, the name added under the opened region.
void BM_SaveCustomer(benchmark::State& state) {
    Setup& s = setup();
    int n = 0;
    for (auto _ : state) {
        s.page.nameBox()->setText(QStringLiteral("新客户%1").arg(++n));
        s.page.regionBox()->setEditText(s.data.hot());
        s.page.save();
    }
}
BENCHMARK(BM_SaveCustomer)->Unit(benchmark::kMillisecond);

// 浏览下一个 through the middle of the table.
void BM_StepToNextCustomer(benchmark::State& state) {
    Setup& s = setup();
    store::Table customers = s.data.program->table(store::kCustomerFile);
    customers.goTo(50000);
    for (auto _ : state) {
        s.page.showNext();
        if (customers.position() >= customers.count() - 1) {
            state.PauseTiming();
            customers.goTo(50000);
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_StepToNextCustomer)->Unit(benchmark::kMillisecond);

// Finding a customer by its short code at the end of the table.
void BM_QueryLastShortCode(benchmark::State& state) {
    Setup& s = setup();
    store::Table customers = s.data.program->table(store::kCustomerFile);
    customers.goTo(customers.count());
    customers.modify([&] {
        store::Values v = customers.readAll();
        v[store::customer::ShortCode - 1] = QStringLiteral("zuihou");
        return v;
    }());
    for (auto _ : state) {
        s.page.findChild<QLineEdit*>(QStringLiteral("编辑框15"))->setText(QStringLiteral("zuihou"));
        s.page.query();
    }
}
BENCHMARK(BM_QueryLastShortCode)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return runWidgetBenchmarks(
        argc, argv, [] { setup(); }, [] { g_setup.reset(); });
}
