// Importing 100,000 customers from a CSV file (read, column mapping, duplicate
// and region checks, short codes, one batch write), side by side with the
// sqlite3 command line's ".import" of the same file into an empty table: in
// this process as dorvane-import runs it (BM_ImportCsv, and its phases), and
// as the user meets it, dorvane-import itself started on a fresh data folder
// against sqlite3 started on a fresh database (BM_ImportCli, BM_Sqlite3CliImport),
// each a new process that pays for all the memory it touches. Goal: at most
// three times the time of sqlite3's import.
//
// Crafted files, read as the import reads them: the program's HTML sheet with
// only empty rows (900 KB and ten times that; goal: time grows with the size,
// 900 KB under 0.1 s, where each row once searched to the file's end and took
// minutes), and a CSV whose header runs a million empty columns (goal: as
// fast as a file of its size, under 0.1 s).

#include "customers/import/customer_import.h"
#include "customers/import/sheet.h"
#include "store/record_store.h"
#include "store/tables.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

#include <benchmark/benchmark.h>

namespace {

constexpr int kRows = 100000;
const char* const kRegions[] = {"华北区", "华东区", "华南区", "西南区", "西北区"};

struct Files {
    QTemporaryDir dir;
    QString csv;
};

// The file, made once: a header row and kRows customers of different names.
Files& files() {
    static Files f = [] {
        Files out;
        out.csv = out.dir.filePath(QStringLiteral("customers.csv"));
        QByteArray text =
            QStringLiteral(
                "客户名称,客户地址,联系人,联系电话,手机,公司电话1,公司传真,电子邮件,所属地区,邮编,备注\r\n")
                .toUtf8();
        for (int i = 0; i < kRows; ++i) {
            text += QStringLiteral(
                        "恒通%1贸易有限公司,北京市海淀区中关村大街%2号,王经理,010-%3,13%4,010-%5,010-%6,"
                        "info%1@example.cn,%7,100080,\"老客户，年底回访\"\r\n")
                        .arg(i)
                        .arg(i % 300 + 1)
                        .arg(60000000 + i)
                        .arg(900000000 + i)
                        .arg(50000000 + i)
                        .arg(70000000 + i)
                        .arg(QString::fromUtf8(kRegions[i % 5]))
                        .toUtf8();
        }
        QFile file(out.csv);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) std::abort();
        return out;
    }();
    return f;
}

// An empty data folder with the five regions.
std::unique_ptr<QTemporaryDir> freshData() {
    auto dir = std::make_unique<QTemporaryDir>();
    store::RecordStore s;
    s.open(dir->filePath(store::kCustomerFile), store::customerLayout());
    store::Table regions = s.open(dir->filePath(store::kRegionFile), store::regionLayout());
    std::vector<store::Values> all;
    for (const char* r : kRegions)
        all.push_back({QString::fromUtf8(r), QString(), QStringLiteral("一级子项"), QString()});
    regions.appendAll(all);
    return dir;
}

void BM_ImportCsv(benchmark::State& state) {
    namespace imp = customers::import;
    const QString csv = files().csv;
    for (auto _ : state) {
        state.PauseTiming();
        auto data = freshData();
        state.ResumeTiming();
        store::RecordStore s;
        store::Table customers = s.open(data->filePath(store::kCustomerFile));
        store::Table regions = s.open(data->filePath(store::kRegionFile));
        const imp::Sheet sheet = imp::readSheet(csv);
        imp::ImportPlan plan = imp::planImport(sheet, imp::guessMapping(sheet), customers, regions);
        const imp::ImportSummary summary = imp::runImport(std::move(plan), {}, customers, regions);
        if (summary.added != kRows) state.SkipWithError("not every row was added");
        state.PauseTiming();
        s.closeAll();
        data.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ImportCsv)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The phases on their own.
void BM_ReadCsvOnly(benchmark::State& state) {
    const QString csv = files().csv;
    for (auto _ : state) benchmark::DoNotOptimize(customers::import::readSheet(csv).rows.size());
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ReadCsvOnly)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_PlanOnly(benchmark::State& state) {
    namespace imp = customers::import;
    const imp::Sheet sheet = imp::readSheet(files().csv);
    auto data = freshData();
    store::RecordStore s;
    store::Table customers = s.open(data->filePath(store::kCustomerFile));
    store::Table regions = s.open(data->filePath(store::kRegionFile));
    for (auto _ : state)
        benchmark::DoNotOptimize(
            imp::planImport(sheet, imp::guessMapping(sheet), customers, regions).rows.size());
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_PlanOnly)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The write on its own: the plan is made beforehand, for a fresh data
// folder each time.
void BM_WriteOnly(benchmark::State& state) {
    namespace imp = customers::import;
    const imp::Sheet sheet = imp::readSheet(files().csv);
    for (auto _ : state) {
        state.PauseTiming();
        auto data = freshData();
        {
            store::RecordStore s;
            store::Table customers = s.open(data->filePath(store::kCustomerFile));
            store::Table regions = s.open(data->filePath(store::kRegionFile));
            const imp::ImportPlan plan = imp::planImport(sheet, imp::guessMapping(sheet), customers, regions);
            state.ResumeTiming();
            const imp::ImportSummary summary = imp::runImport(plan, {}, customers, regions);
            state.PauseTiming();
            if (summary.added != kRows) state.SkipWithError("not every row was added");
        }
        data.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_WriteOnly)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// A file made once per size.
QString craftedFile(const char* name, const QByteArray& bytes) {
    const QString path = files().dir.filePath(QString::fromLatin1(name));
    if (!QFile::exists(path)) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) std::abort();
    }
    return path;
}

void BM_ReadHtmlEmptyRows(benchmark::State& state) {
    const qsizetype kilobytes = state.range(0);
    const QByteArray row("<tr></tr>");
    const QString path = craftedFile(kilobytes == 900 ? "rows900k.xls" : "rows9m.xls",
                                     "<table>" + row.repeated(kilobytes * 1024 / row.size()) + "</table>");
    for (auto _ : state) benchmark::DoNotOptimize(customers::import::readSheet(path).rows.size());
    state.SetBytesProcessed(state.iterations() * kilobytes * 1024);
}
BENCHMARK(BM_ReadHtmlEmptyRows)->Arg(900)->Arg(9000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadCsvMillionColumnHeader(benchmark::State& state) {
    const QString path = craftedFile(
        "wide.csv", QStringLiteral("客户名称,地区").toUtf8() + QByteArray(1000000, ',') + "\r\n甲,北京\r\n");
    for (auto _ : state) benchmark::DoNotOptimize(customers::import::readSheet(path).rows.size());
}
BENCHMARK(BM_ReadCsvMillionColumnHeader)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ImportCli(benchmark::State& state) {
    const QString csv = files().csv;
    for (auto _ : state) {
        state.PauseTiming();
        auto data = freshData();
        state.ResumeTiming();
        QProcess p;
        p.start(QStringLiteral(DORVANE_IMPORT_CLI), {csv, data->path()});
        if (!p.waitForFinished(600000) || p.exitCode() != 0) state.SkipWithError("dorvane-import failed");
        state.PauseTiming();
        if (!p.readAllStandardOutput().contains(QByteArray::number(kRows)))
            state.SkipWithError("dorvane-import did not add every row");
        data.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ImportCli)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_Sqlite3CliImport(benchmark::State& state) {
    const QString sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (sqlite3.isEmpty()) {
        state.SkipWithError("no sqlite3 command (Debian package sqlite3)");
        return;
    }
    const QString csv = files().csv;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString db = dir.filePath(QStringLiteral("plain.sqlite"));
        state.ResumeTiming();
        QProcess p;
        p.start(sqlite3, {db, QStringLiteral(".import --csv '%1' customers").arg(csv)});
        if (!p.waitForFinished(600000) || p.exitCode() != 0) state.SkipWithError("sqlite3 .import failed");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_Sqlite3CliImport)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
