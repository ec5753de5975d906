#pragma once

#include <QtGlobal>

namespace testing_support {

// What a running process has cost so far, read from /proc: CPU time, resident memory and
// the context switches of all its threads (each one a wake-up).
struct ProcessSample {
    double cpuSeconds = 0;
    long rssKiB = 0;
    long contextSwitches = 0;
};

ProcessSample sampleProcess(qint64 pid);

}  // namespace testing_support
