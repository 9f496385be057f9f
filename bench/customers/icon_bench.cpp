// The icon page over 1,000 and 100,000 customers of the demo data: entering
// the page (the names read as one column, the first icons laid out and
// painted), and entering it until every icon is laid out (the batched layout
// runs on between events).
#include "customers/icon_view_page.h"
#include "program/program.h"
#include "tools/demo/demo_data.h"

#include <QApplication>
#include <QDir>
#include <QListView>
#include <QScrollBar>
#include <QTemporaryDir>

#include <map>
#include <memory>

#include <benchmark/benchmark.h>

namespace {

struct Folder {
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<app::Program> program;
    std::unique_ptr<customers::IconViewPage> page;
};

std::map<int, Folder>& folders() {
    static std::map<int, Folder> f;
    return f;
}

void make(int customers) {
    const QString base =
        QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    Folder f;
    f.dir = std::make_unique<QTemporaryDir>(base + QStringLiteral("/dorvane-icons-XXXXXX"));
    demo::Options o;
    o.customers = customers;
    o.dataDir = f.dir->filePath(QStringLiteral("data"));
    const demo::Outcome out = demo::writeDemoData(o);
    if (!out.ok) qFatal("%s", qPrintable(out.error));
    f.program =
        std::make_unique<app::Program>(f.dir->path(), f.dir->filePath(QStringLiteral("registry.ini")));
    f.page = std::make_unique<customers::IconViewPage>(*f.program);
    f.page->resize(610, 480);
    f.page->show();
    folders()[customers] = std::move(f);
}

void prepare() {
    make(1000);
    make(100000);
    QApplication::processEvents();
}

// Runs events until the last icon has its place; returns the rounds.
int finishLayout(QListView* view, int items) {
    int rounds = 0;
    while (items > 0 && !view->visualRect(view->model()->index(items - 1, 0)).isValid()) {
        QApplication::processEvents();
        ++rounds;
    }
    return rounds;
}

// Entering the page as the operator sees it: the list read afresh, the first
// batch of icons laid out and the first screen painted.
void BM_EnterIconPage(benchmark::State& state) {
    Folder& f = folders().at(int(state.range(0)));
    QListView* view = f.page->listView();
    int pageReads = 0;
    for (auto _ : state) {
        f.page->enter();
        view->doItemsLayout();
        view->viewport()->repaint();
        state.PauseTiming();
        pageReads = f.page->model().pageReads();
        // The operator's next entry comes after the batches have run.
        finishLayout(view, f.page->model().rowCount());
        state.ResumeTiming();
    }
    f.page->leave();
    state.counters["items"] = view->model()->rowCount();
    state.counters["pageReads"] = pageReads;
}
BENCHMARK(BM_EnterIconPage)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Entering the page and letting the batched layout run to the last icon.
void BM_EnterIconPageFullLayout(benchmark::State& state) {
    Folder& f = folders().at(int(state.range(0)));
    QListView* view = f.page->listView();
    const int items = f.page->model().rowCount();
    int rounds = 0;
    for (auto _ : state) {
        f.page->enter();
        view->doItemsLayout();
        view->viewport()->repaint();
        rounds = finishLayout(view, items);
    }
    f.page->leave();
    state.counters["items"] = items;
    state.counters["eventRounds"] = rounds;
}
BENCHMARK(BM_EnterIconPageFullLayout)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    prepare();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    folders().clear();  // the pages go before the application does
    return 0;
}
