// The spreadsheet export of 100,000 customers of the demo data, side by side
// with sqlite3 -html over the same record file (the record files are SQLite
// databases; their text fields are the columns of the table "records"). The
// goal: the export takes at most twice as long as sqlite3 -html.
//
//   BM_ExportSheet/15   the fifteen text fields (what sqlite3 reads)
//   BM_ExportSheet/16   every field, the photo's size included (read from the
//                       companion file, as the export buttons write it)
//   BM_Sqlite3Html      sqlite3 -html, its output to a file in the same folder
#include "reports/export_sheet.h"
#include "store/tables.h"
#include "tools/demo/demo_data.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

#include <benchmark/benchmark.h>

namespace {

constexpr int kCustomers = 100000;

struct Folder {
    std::unique_ptr<QTemporaryDir> dir;
    QString customers;
    QString out(const char* name) const { return dir->filePath(QString::fromUtf8(name)); }
};

Folder& folder() {
    static Folder f = [] {
        const QString base =
            QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
        Folder f;
        f.dir = std::make_unique<QTemporaryDir>(base + QStringLiteral("/dorvane-export-XXXXXX"));
        demo::Options o;
        o.customers = kCustomers;
        o.dataDir = f.dir->filePath(QStringLiteral("data"));
        const demo::Outcome out = demo::writeDemoData(o);
        if (!out.ok) qFatal("%s", qPrintable(out.error));
        f.customers = o.dataDir + QStringLiteral("/") + QLatin1String(store::kCustomerFile);
        return f;
    }();
    return f;
}

void BM_ExportSheet(benchmark::State& state) {
    Folder& f = folder();
    QStringList fields;
    if (state.range(0) == 15)
        for (int i = 0; i < 15; ++i) fields << store::customerLayout()[std::size_t(i)].name;
    const QString out = f.out("export.xls");
    int records = 0;
    for (auto _ : state) {
        const reports::ExportResult r = reports::writeSpreadsheet(f.customers, out, fields);
        if (!r.ok()) state.SkipWithError(qPrintable(r.detail));
        records = r.records;
    }
    state.counters["records"] = records;
    state.counters["MB"] = double(QFileInfo(out).size()) / 1e6;
}
BENCHMARK(BM_ExportSheet)->Arg(15)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Sqlite3Html(benchmark::State& state) {
    Folder& f = folder();
    const QString sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (sqlite3.isEmpty()) {
        state.SkipWithError("sqlite3 is not installed");
        return;
    }
    const QString out = f.out("sqlite3.html");
    for (auto _ : state) {
        QProcess p;
        p.setStandardOutputFile(out);
        p.start(sqlite3, {QStringLiteral("-readonly"), QStringLiteral("-html"), f.customers,
                          QStringLiteral("SELECT * FROM records ORDER BY rid")});
        if (!p.waitForFinished(600'000) || p.exitCode() != 0) state.SkipWithError("sqlite3 failed");
    }
    state.counters["MB"] = double(QFileInfo(out).size()) / 1e6;
}
BENCHMARK(BM_Sqlite3Html)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    folder();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
