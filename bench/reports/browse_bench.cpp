// The browse page over 1,000 and 100,000 customers of the demo data:
// entering the page (the grid reads what it shows, not the table), scrolling
// to the last row, and printing the whole list to a PDF file (pages per
// second).
#include "program/program.h"
#include "reports/browse_page.h"
#include "reports/grid_painter.h"
#include "reports/record_sheet.h"
#include "reports/record_source_model.h"
#include "reports/report_grid.h"
#include "store/tables.h"
#include "tools/demo/demo_data.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPrinter>
#include <QTemporaryDir>

#include <map>
#include <memory>

#include <benchmark/benchmark.h>

namespace {

struct Folder {
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<app::Program> program;
    std::unique_ptr<reports::BrowsePage> page;
};

std::map<int, Folder>& folders() {
    static std::map<int, Folder> f;
    return f;
}

void make(int customers) {
    const QString base =
        QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    Folder f;
    f.dir = std::make_unique<QTemporaryDir>(base + QStringLiteral("/dorvane-browse-XXXXXX"));
    demo::Options o;
    o.customers = customers;
    o.dataDir = f.dir->filePath(QStringLiteral("data"));
    const demo::Outcome out = demo::writeDemoData(o);
    if (!out.ok) qFatal("%s", qPrintable(out.error));
    f.program =
        std::make_unique<app::Program>(f.dir->path(), f.dir->filePath(QStringLiteral("registry.ini")));
    f.program->setOperatorLevel(app::OperatorLevel::Advanced);
    f.page = std::make_unique<reports::BrowsePage>(*f.program);
    f.page->resize(604, 480);
    f.page->show();
    folders()[customers] = std::move(f);
}

void prepare() {
    make(1000);
    make(100000);
    QApplication::processEvents();
}

// The page is entered: the grid is set to the customer table and paints
// what it shows.
void BM_EnterBrowsePage(benchmark::State& state) {
    Folder& f = folders().at(int(state.range(0)));
    reports::ReportGrid* grid = f.page->grid();
    for (auto _ : state) {
        f.page->enter();
        grid->viewport()->repaint();
    }
    state.counters["rows"] = grid->model()->rowCount();
    state.counters["pageReads"] = grid->recordModel()->pages().pageReads();
}
BENCHMARK(BM_EnterBrowsePage)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

// From the top to the last row, with nothing read before.
void BM_ScrollToLastRow(benchmark::State& state) {
    Folder& f = folders().at(int(state.range(0)));
    reports::ReportGrid* grid = f.page->grid();
    for (auto _ : state) {
        state.PauseTiming();
        f.page->enter();
        grid->scrollToTop();
        grid->viewport()->repaint();
        state.ResumeTiming();
        grid->scrollToBottom();
        grid->viewport()->repaint();
    }
}
BENCHMARK(BM_ScrollToLastRow)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The whole customer list as the browse page prints it, into a PDF file.
void BM_PrintListToPdf(benchmark::State& state) {
    Folder& f = folders().at(int(state.range(0)));
    f.page->enter();
    const QString pdf = QDir(f.dir->path()).filePath(QStringLiteral("list.pdf"));
    int pages = 0;
    for (auto _ : state) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        const reports::PrintSettings settings = reports::PrintSettings::listSheet();
        reports::applyPrintSettings(printer, settings);
        const auto content = f.page->grid()->printContent();
        const reports::PaintResult r = reports::GridPainter::paint(&printer, *content, settings);
        if (!r.failure.isEmpty()) state.SkipWithError(qPrintable(r.failure));
        pages += r.pagesPainted;
    }
    state.counters["pages"] = double(pages) / double(state.iterations());
    state.counters["pages/s"] = benchmark::Counter(double(pages), benchmark::Counter::kIsRate);
    state.counters["pdfMB"] = double(QFileInfo(pdf).size()) / 1e6;
}
BENCHMARK(BM_PrintListToPdf)->Arg(1000)->Arg(100000)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

// The pages are widgets: they go before the application does, and their
// folders (100,000 customers) leave the temporary space with them.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    prepare();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    folders().clear();
    return 0;
}
