#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <functional>

namespace testing_support {

// Runs the event loop until `done` holds or the (generous) timeout passes; returns
// whether it holds. For work that completes through real sockets, where no fake clock
// can stand in; the loop sleeps in the event dispatcher, not in fixed steps.
inline bool runEventLoopUntil(
    const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(30))
{
    const QDeadlineTimer deadline(timeout);
    // Wakes the dispatcher now and then so that the deadline is seen without any event.
    QTimer wakeUp;
    wakeUp.start(50);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

}  // namespace testing_support
