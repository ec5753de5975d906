#pragma once

#include <QApplication>

#include <benchmark/benchmark.h>

// Runs the benchmarks the command line names inside a widget application, for benchmarks
// that show widgets or wait on the event loop. QT_QPA_PLATFORM is chosen beforehand.
inline int runBenchmarksInApplication(int argc, char** argv)
{
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
