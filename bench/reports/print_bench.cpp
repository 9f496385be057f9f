// The customer list and label sheets over 100,000 customers of the demo data,
// the way a preview meets them: the template loaded and filled, the rows
// measured for their wrapping values, the pages planned and the first page
// painted. Each measurement runs in a fresh process of this program, so that
// its peak memory is the report's own and not an earlier run's.
//
//   BM_FirstPreviewPage/0   the customer list sheet (dadyk.grd)
//   BM_FirstPreviewPage/1   the customer label sheet (bqdy.grd)
//
// The time is the fresh process's, from the template loaded to the preview
// window up with the first page (goal: under 1 s). Counters:
//
//   fillMs     template loaded and filled (the records' rows are given as
//              they are read, not written)
//   windowMs   ReportGrid::Preview() called to its window shown with the first
//              page: the rows measured, the pages planned, one page painted
//   fitMs      of that, alone: every row measured for its wrapping values
//              (reads the table once)
//   planMs     ... the pages planned
//   paintMs    ... the first page painted at 150 dots per inch
//   pages      the pages the report has
//   peakMB     the process's peak resident memory (VmHWM, 10^6 bytes) after
//              the preview (goal: under 150 MB)
//   baseMB     the same before the report: the program's libraries and the
//              open table, what any report starts from
//
// The data folder: $DORVANE_BENCH_DATA (made by `dorvane-demo 100000 DIR`),
// else the same demo data made here under $DORVANE_BENCH_DIR (else /dev/shm
// or the system's temporary folder). The table is only read.
#include "platform/ui/page_preview.h"
#include "reports/customer_reports.h"
#include "reports/grid_painter.h"
#include "reports/page_plan.h"
#include "reports/print_settings.h"
#include "reports/report_grid.h"
#include "store/record_store.h"
#include "store/tables.h"
#include "tools/demo/demo_data.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <map>
#include <memory>

#include <benchmark/benchmark.h>

namespace {

constexpr int kCustomers = 100000;
const char* const kChildArgument = "--first-page";

double statusMB(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first().toDouble() * 1024.0 / 1e6;
    return -1;
}

double msSince(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

// --- The child: one report, its figures on one line ---------------------------------------

int firstPage(bool labels, const QString& customersFile) {
    store::RecordStore records;
    QElapsedTimer clock;
    clock.start();
    const store::Table customers = records.open(customersFile);
    const double opened = msSince(clock);
    const double baseMB = statusMB("VmHWM");

    clock.restart();
    reports::Sheet sheet;
    const QString templates = QStringLiteral(DORVANE_SOURCE_DIR "/data/");
    if (!sheet.LoadTemplate(templates + QLatin1String(labels ? reports::kCustomerLabelTemplate
                                                             : reports::kCustomerListTemplate))) {
        std::printf("error=template\n");
        return 1;
    }
    sheet.PrepareSheet();
    const reports::ReportCompany company;
    if (labels)
        reports::fillCustomerLabels(sheet, customers, reports::ListVariant::Main, company);
    else
        reports::fillCustomerList(sheet, customers, reports::ListVariant::Main, company);
    const reports::PrintSettings settings =
        labels ? reports::PrintSettings::labelSheet() : reports::PrintSettings::listSheet();
    const double fill = msSince(clock);

    clock.restart();
    const std::unique_ptr<reports::GridContent> printed = reports::GridPainter::fitted(sheet, settings);
    const double fit = msSince(clock);

    clock.restart();
    const reports::PagePlan plan = reports::planPages(*printed, settings);
    const double planned = msSince(clock);

    clock.restart();
    const double dpi = 150;
    QImage page((plan.paperMm * dpi / 25.4).toSize(), QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    reports::GridPainter::paintPage(painter, dpi, *printed, plan, plan.pages.front(), settings);
    painter.end();
    const double painted = msSince(clock);

    // The same through the report grid's preview, as the program opens it:
    // from Preview() called to its window up with the first page.
    const int pages = plan.pageCount();
    const int rows = printed->rowCount();
    reports::ReportGrid grid;
    grid.sheet() = std::move(sheet);
    grid.SetFixedRows(grid.sheet().fixedRows());
    grid.SetPrintSettings(settings);
    double window = -1;
    QImage shown;
    QTimer::singleShot(0, [&] {
        if (auto* preview = qobject_cast<platform::PagePreview*>(QApplication::activeModalWidget())) {
            window = msSince(clock);
            shown = preview->shownImage();
            preview->reject();
        }
    });
    clock.restart();
    grid.Preview();
    if (window < 0) {
        std::printf("error=no-preview\n");
        return 1;
    }
    // To look at: the first page as the preview shows it.
    if (const QString grab = qEnvironmentVariable("DORVANE_GRAB_DIR"); !grab.isEmpty())
        shown.save(QDir(grab).filePath(labels ? QStringLiteral("labels_preview_100000.png")
                                              : QStringLiteral("list_preview_100000.png")));

    std::printf(
        "ms=%f open=%f fill=%f fit=%f plan=%f paint=%f window=%f pages=%d rows=%d peakMB=%f baseMB=%f\n",
        fill + window, opened, fill, fit, planned, painted, window, pages, rows, statusMB("VmHWM"), baseMB);
    return 0;
}

// --- The benchmark: a fresh child per iteration -------------------------------------------

struct Folder {
    std::unique_ptr<QTemporaryDir> dir;
    QString customers;
    QString error;
};

Folder& folder() {
    static Folder f = [] {
        Folder f;
        const QByteArray given = qgetenv("DORVANE_BENCH_DATA");
        if (!given.isEmpty()) {
            f.customers =
                QString::fromLocal8Bit(given) + QStringLiteral("/") + QLatin1String(store::kCustomerFile);
            return f;
        }
        QString base = qEnvironmentVariable("DORVANE_BENCH_DIR");
        if (base.isEmpty())
            base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
        f.dir = std::make_unique<QTemporaryDir>(base + QStringLiteral("/dorvane-print-XXXXXX"));
        demo::Options o;
        o.customers = kCustomers;
        o.dataDir = f.dir->filePath(QStringLiteral("data"));
        const demo::Outcome out = demo::writeDemoData(o);
        if (!out.ok) f.error = out.error;
        f.customers = o.dataDir + QStringLiteral("/") + QLatin1String(store::kCustomerFile);
        return f;
    }();
    return f;
}

void BM_FirstPreviewPage(benchmark::State& state) {
    Folder& f = folder();
    if (!f.error.isEmpty()) {
        state.SkipWithError(qPrintable(f.error));
        return;
    }
    const QString which = state.range(0) == 1 ? QStringLiteral("labels") : QStringLiteral("list");
    for (auto _ : state) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {QString::fromLatin1(kChildArgument), which, f.customers});
        if (!child.waitForFinished(600'000) || child.exitCode() != 0) {
            state.SkipWithError("the report's process failed");
            break;
        }
        std::map<QString, double> figures;
        for (const QByteArray& item : child.readAllStandardOutput().trimmed().split(' ')) {
            const int eq = item.indexOf('=');
            if (eq > 0) figures[QString::fromLatin1(item.left(eq))] = item.mid(eq + 1).toDouble();
        }
        state.SetIterationTime(figures["ms"] / 1000.0);
        state.counters["fillMs"] = figures["fill"];
        state.counters["fitMs"] = figures["fit"];
        state.counters["planMs"] = figures["plan"];
        state.counters["paintMs"] = figures["paint"];
        state.counters["windowMs"] = figures["window"];
        state.counters["pages"] = figures["pages"];
        state.counters["peakMB"] = figures["peakMB"];
        state.counters["baseMB"] = figures["baseMB"];
    }
}
BENCHMARK(BM_FirstPreviewPage)->Arg(0)->Arg(1)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    if (argc == 4 && QByteArray(argv[1]) == kChildArgument)
        return firstPage(QByteArray(argv[2]) == "labels", QString::fromLocal8Bit(argv[3]));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    folder();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
