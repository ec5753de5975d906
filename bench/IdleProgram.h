#pragma once

#include "support/ProcessSample.h"
#include "support/ServiceProcess.h"

#include <QProcessEnvironment>
#include <QThread>

#include <benchmark/benchmark.h>

#include <chrono>

// The program launched in `environment`'s desktop and waiting for the shortcut: CPU time
// and wake-ups over ten idle seconds, and its resident memory, as the benchmark's counters.
inline void measureIdleProgram(benchmark::State& state, const QProcessEnvironment& environment)
{
    testing_support::ServiceProcess program(QStringLiteral(QUILLORNA_APP_BINARY), {}, environment);
    if (!program.start(
            [&] { return program.output().contains("[Murmelink] Hotkey registered"); }, std::chrono::seconds(30))) {
        state.SkipWithError("the program did not start");
        return;
    }
    // Start-up work (settings, fonts, the launch-time update check) settles first.
    QThread::sleep(3);
    testing_support::IdleCost idle;
    for (auto _ : state) {
        idle = testing_support::measureIdleCost(program.process().processId(), std::chrono::seconds(10));
    }
    state.counters["cpu_ms_per_s"] = idle.cpuMsPerSecond;
    state.counters["wakeups_per_s"] = idle.wakeUpsPerSecond;
    state.counters["rss_MiB"] = idle.rssMiB;
}
