#pragma once

#include "RunInApplication.h"
#include "support/DesktopSession.h"

#include <cstdio>

// Starts a private desktop with a tray for the benchmarks of a program (`desktop` stays
// null when none could be had, and each benchmark skips itself), then runs them in an
// offscreen widget application of the benchmark's own.
inline int runBenchmarksOnTrayDesktop(int argc, char** argv, testing_support::DesktopSession*& desktop)
{
    testing_support::DesktopSession session;
    if (session.start() && session.startTrayHost()) {
        desktop = &session;
    } else {
        std::fprintf(stderr, "No desktop session with a tray: %s\n", qPrintable(session.unavailableReason()));
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const int status = runBenchmarksInApplication(argc, argv);
    desktop = nullptr;
    return status;
}
