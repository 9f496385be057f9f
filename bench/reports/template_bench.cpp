// Loading report templates: a shipped one, and crafted ones with many
// formatted ranges, where every range's format was once read again for each
// of its cells (a 39 KB template took minutes). Goal: the template at every
// limit (cells, ranges covering 2,000,000 cells in all) under 1 s, a shipped
// one under 1 ms.

#include "reports/grid_template.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <benchmark/benchmark.h>

namespace {

// rows x columns with `ranges` formatted ranges over all of it.
QByteArray crafted(int rows, int columns, int ranges) {
    QByteArray json = R"({"dorvaneGrid": 1, "fonts": [{"size": 12}], "columns": [)";
    for (int c = 0; c < columns; ++c) json += c ? R"(, {"width": 9})" : R"({"width": 9})";
    json += R"(], "rows": [)";
    for (int r = 0; r < rows; ++r) json += r ? ", {}" : "{}";
    json += R"(], "ranges": [)";
    static const char* const aligns[] = {"left", "right", "center"};
    for (int i = 0; i < ranges; ++i)
        json +=
            QStringLiteral(R"(%1{"first": [1, 1], "last": [%2, %3], "format": {"align": "%4", "font": %5}})")
                .arg(i ? QStringLiteral(", ") : QString())
                .arg(rows)
                .arg(columns)
                .arg(QLatin1String(aligns[i % 3]))
                .arg(i % 2)
                .toLatin1();
    return json + "]}";
}

void load(benchmark::State& state, const QByteArray& json) {
    for (auto _ : state) {
        QString error;
        const auto sheet = reports::readGridTemplate(json, &error);
        if (!sheet) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
        benchmark::DoNotOptimize(sheet->rowCount());
    }
    state.counters["bytes"] = double(json.size());
}

// 400 x 250 cells, 20 ranges over all of them: every limit reached.
void BM_LoadTemplateRangesAtTheLimit(benchmark::State& state) {
    load(state, crafted(400, 250, reports::kMaxTemplateRangeCells / (400 * 250)));
}
BENCHMARK(BM_LoadTemplateRangesAtTheLimit)->Unit(benchmark::kMillisecond)->UseRealTime();

// About 39 KB: 400 ranges over a 40 x 120 sheet (1,920,000 range cells).
void BM_LoadTemplateManySmallRanges(benchmark::State& state) { load(state, crafted(40, 120, 400)); }
BENCHMARK(BM_LoadTemplateManySmallRanges)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadShippedTemplate(benchmark::State& state) {
    QFile f(QStringLiteral(DORVANE_SOURCE_DIR "/data/dadyk.grd"));
    if (!f.open(QIODevice::ReadOnly)) {
        state.SkipWithError("data/dadyk.grd not found");
        return;
    }
    load(state, f.readAll());
}
BENCHMARK(BM_LoadShippedTemplate)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
