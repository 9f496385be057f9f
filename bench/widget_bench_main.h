#pragma once
// main() of a benchmark that needs widgets: a headless QApplication, the
// benchmark's own data made before any timing, then the runs.

#include <QApplication>

#include <benchmark/benchmark.h>

// finish (when given) drops the benchmark's widgets while the QApplication
// still lives.
inline int runWidgetBenchmarks(int argc, char** argv, void (*prepare)(), void (*finish)() = nullptr) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    prepare();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (finish) finish();
    return 0;
}
