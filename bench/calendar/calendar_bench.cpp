// Speed of the lunar conversion and of the almanac lines over the whole lunar range.
#include "calendar/almanac.h"
#include "calendar/lunar_engine.h"

#include <string>

#include <benchmark/benchmark.h>

namespace {

const calendar::CalendarTables& Tables() {
    static const calendar::CalendarTables tables = calendar::BuildCalendarTables();
    return tables;
}

// ToLunar for every day from 1881-01-30 to 2060-12-31.
void BM_ToLunarWholeRange(benchmark::State& state) {
    const calendar::CalendarTables& tables = Tables();
    std::int64_t days = 0;
    for (auto _ : state) {
        calendar::Date date{1881, 1, 30};
        const calendar::Date last{2060, 12, 31};
        for (;; date = calendar::NextDay(date)) {
            benchmark::DoNotOptimize(calendar::ToLunar(tables, date.year, date.month, date.day));
            ++days;
            if (date == last) break;
        }
    }
    state.SetItemsProcessed(days);
}
BENCHMARK(BM_ToLunarWholeRange)->Unit(benchmark::kMillisecond);

// The almanac's text of the same 65,715 days, into memory.
void BM_AlmanacLinesWholeRange(benchmark::State& state) {
    const calendar::CalendarTables& tables = Tables();
    std::string out;
    std::int64_t days = 0;
    for (auto _ : state) {
        out.clear();
        calendar::Date date{1881, 1, 30};
        const calendar::Date last{2060, 12, 31};
        for (;; date = calendar::NextDay(date)) {
            calendar::AppendAlmanacLine(out, tables, date);
            ++days;
            if (date == last) break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(days);
}
BENCHMARK(BM_AlmanacLinesWholeRange)->Unit(benchmark::kMillisecond);

void BM_BuildCalendarTables(benchmark::State& state) {
    calendar::CalendarTables tables;
    for (auto _ : state) {
        calendar::BuildCalendarTables(tables);
        benchmark::DoNotOptimize(tables.sixtyNames.data());
    }
}
BENCHMARK(BM_BuildCalendarTables);

}  // namespace

BENCHMARK_MAIN();
