#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <chrono>
#include <map>

namespace testing_support {

// Under AddressSanitizer freed memory waits in a quarantine and every allocation carries
// shadow memory, so what a process holds says nothing of what the program itself uses.
#ifdef __SANITIZE_ADDRESS__
inline constexpr bool memoryFiguresHold = false;
#else
inline constexpr bool memoryFiguresHold = true;
#endif

// What a running process has cost so far, read from /proc: CPU time, resident memory and
// the context switches of all its threads (each one a wake-up).
struct ProcessSample {
    double cpuSeconds = 0;
    long rssKiB = 0;
    long contextSwitches = 0;
    // Of them, those where a thread gave up the processor to wait (not taken from it).
    long voluntaryContextSwitches = 0;
    // What each thread alive at the moment has cost, by thread id, with its name.
    struct Thread {
        QString name;
        double cpuSeconds = 0;
        long contextSwitches = 0;
        long voluntaryContextSwitches = 0;
    };
    std::map<qint64, Thread> threads;

    // CPU time spent since `earlier` by the threads named `name`, also those started since.
    double cpuSecondsSince(const ProcessSample& earlier, const QString& name) const;
    // The whole process's CPU milliseconds and wake-ups a second since `earlier`, taken
    // `seconds` before this sample.
    double cpuMsPerSecondSince(const ProcessSample& earlier, double seconds) const;
    double wakeUpsPerSecondSince(const ProcessSample& earlier, double seconds) const;
    double voluntaryWakeUpsPerSecondSince(const ProcessSample& earlier, double seconds) const;
    // The wake-ups since `earlier` of the threads of each name, most first, as "name: count".
    QStringList wakeUpsByThreadNameSince(const ProcessSample& earlier) const;
    // The same, counting only the waits a thread went into by itself.
    QStringList voluntaryWakeUpsByThreadNameSince(const ProcessSample& earlier) const;
};

ProcessSample sampleProcess(qint64 pid);

// What a process costs while it waits, measured over `interval` (the caller sleeps through it).
struct IdleCost {
    double cpuMsPerSecond = 0;
    double wakeUpsPerSecond = 0;
    double rssMiB = 0;
};
IdleCost measureIdleCost(qint64 pid, std::chrono::seconds interval);

}  // namespace testing_support
