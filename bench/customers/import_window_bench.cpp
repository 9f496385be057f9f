// The import window choosing a file of 100,000 rows that are all already in
// the customer table: reading, planning and showing the preview with every
// duplicate listed, until the first screen is painted. Goal: under 1 s for
// the window's own part (the preview and the duplicate list); the reading and
// planning are timed on their own beside it, as dorvane-import does them.

#include "bench/widget_bench_main.h"
#include "customers/import/customer_import.h"
#include "customers/import/import_window.h"
#include "customers/import/sheet.h"
#include "program/program.h"
#include "regions/region_levels.h"
#include "store/tables.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTableView>
#include <QTemporaryDir>

#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

constexpr int kRows = 100000;

struct Data {
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<app::Program> program;
    QString csv;
};

Data& data() {
    static Data d = [] {
        Data out;
        const QString base =
            QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
        out.dir = std::make_unique<QTemporaryDir>(base + QStringLiteral("/dorvane-bench-XXXXXX"));
        QDir(out.dir->path()).mkpath(QStringLiteral("data"));
        out.program = std::make_unique<app::Program>(out.dir->path(),
                                                     out.dir->path() + QStringLiteral("/registry.ini"));
        out.program->setOperatorLevel(app::OperatorLevel::Advanced);
        out.program->table(store::kRegionFile)
            .append({QStringLiteral("华北"), QStringLiteral("hb"), regions::RegionLevelName(1), QString()});
        std::vector<store::Values> batch;
        QByteArray text = QStringLiteral("客户名称,客户地址,所属地区\r\n").toUtf8();
        for (int i = 1; i <= kRows; ++i) {
            const QString name = QStringLiteral("客户公司%1").arg(i);
            store::Values v(store::customer::kFieldCount, QString());
            v[store::customer::Name - 1] = name;
            v[store::customer::Address - 1] = QStringLiteral("某某路%1号").arg(i);
            v[store::customer::Region - 1] = QStringLiteral("华北");
            v[store::customer::Photo - 1] = QByteArray();
            batch.push_back(std::move(v));
            text += QStringLiteral("%1,新路%2号,华北\r\n").arg(name).arg(i).toUtf8();
        }
        out.program->table(store::kCustomerFile).appendAll(batch);
        out.csv = out.dir->filePath(QStringLiteral("again.csv"));
        QFile f(out.csv);
        if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size()) std::abort();
        return out;
    }();
    return d;
}

// Read and plan only, as the command-line import does.
void BM_ReadAndPlanDuplicates(benchmark::State& state) {
    Data& d = data();
    int duplicates = 0;
    for (auto _ : state) {
        const customers::import::Sheet sheet = customers::import::readSheet(d.csv);
        const customers::import::ImportPlan plan = customers::import::planImport(
            sheet, customers::import::guessMapping(sheet), d.program->table(store::kCustomerFile),
            d.program->table(store::kRegionFile));
        duplicates = plan.duplicates();
    }
    state.counters["duplicates"] = duplicates;
}
BENCHMARK(BM_ReadAndPlanDuplicates)->Unit(benchmark::kMillisecond);

// The window: the file chosen, the preview and the duplicates shown and the
// first screen painted.
void BM_WindowShowsDuplicates(benchmark::State& state) {
    Data& d = data();
    customers::import::ImportWindow window(*d.program);
    window.show();
    auto* table = window.findChild<QTableView*>(QStringLiteral("duplicateTable"));
    int rows = 0;
    for (auto _ : state) {
        window.loadFile(d.csv);
        QApplication::processEvents();
        window.repaint();
        rows = table->model()->rowCount();
    }
    if (rows != kRows) state.SkipWithError("not every duplicate is listed");
    state.counters["rows"] = rows;
}
BENCHMARK(BM_WindowShowsDuplicates)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    return runWidgetBenchmarks(
        argc, argv, [] { data(); }, [] { data().program.reset(); });
}
