#pragma once

#include <QDateTime>
#include <QObject>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace platform {

using Milliseconds = std::chrono::milliseconds;

// Work scheduled on a clock; cancelling it makes sure it never runs. Copies share the
// same work, and dropping a handle does not cancel.
class ScheduledWork
{
public:
    ScheduledWork() = default;
    explicit ScheduledWork(std::shared_ptr<std::atomic<bool>> cancelled)
        : m_cancelled(std::move(cancelled))
    {
    }

    void cancel()
    {
        if (m_cancelled) {
            *m_cancelled = true;
        }
    }

private:
    std::shared_ptr<std::atomic<bool>> m_cancelled;
};

// Time as the program sees it: the wall clock, a monotonic clock, and work that runs on
// the main thread after a delay. Tests use FakeClock to move time by hand.
class Clock
{
public:
    virtual ~Clock() = default;

    virtual QDateTime now() const = 0;
    // Seconds on a monotonic clock with an arbitrary origin, for measuring durations.
    virtual double monotonicSeconds() const = 0;
    // Runs `work` on the main thread once `delay` has passed, unless the receiver (held
    // weakly; nullptr for none) is gone by then or the work was cancelled.
    virtual ScheduledWork schedule(Milliseconds delay, QObject* receiver, std::function<void()> work) = 0;

    // Suspends the awaiting main-thread task for `delay`.
    QCoro::Task<> sleep(Milliseconds delay);

    static Clock& system();
};

}  // namespace platform
