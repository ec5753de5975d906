/*
 * Reads the system clocks through Qt and std::chrono and runs delayed work from single-shot timers
 * on the main thread. A sleep is built on the same scheduling: resuming the coroutine is the work,
 * and it goes through the virtual schedule of whichever clock was asked, so a clock moved by hand
 * governs sleeps too.
 */
#include "platform/Clock.h"

#include "platform/MainThread.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <coroutine>

namespace platform {
namespace {

class SystemClock : public Clock
{
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }

    double monotonicSeconds() const override
    {
        using namespace std::chrono;
        return duration<double>(steady_clock::now().time_since_epoch()).count();
    }

    ScheduledWork schedule(Milliseconds delay, QObject* receiver, std::function<void()> work) override
    {
        auto cancelled = std::make_shared<std::atomic<bool>>(false);
        QPointer<QObject> weakReceiver(receiver);
        // An empty weakReceiver could mean that none was given or that it has been destroyed; this
        // flag tells the two apart when the timer fires.
        const bool needsReceiver = receiver != nullptr;
        auto fire = [cancelled, weakReceiver, needsReceiver, work = std::move(work)] {
            if (*cancelled || (needsReceiver && !weakReceiver)) {
                return;
            }
            work();
        };
        // The timer must live on the main thread whichever thread schedules it.
        if (isMainThread()) {
            QTimer::singleShot(delay, Qt::PreciseTimer, QCoreApplication::instance(), std::move(fire));
        } else {
            // The delay counts from when the main thread handles this post, so time spent in its
            // queue comes on top.
            postToMain(nullptr, [delay, fire = std::move(fire)]() mutable {
                QTimer::singleShot(delay, Qt::PreciseTimer, QCoreApplication::instance(), std::move(fire));
            });
        }
        return ScheduledWork(std::move(cancelled));
    }
};

struct SleepAwaiter {
    Clock& clock;
    Milliseconds delay;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> awaiting)
    {
        // Dropping the returned handle does not cancel the work, so the resumption still comes.
        clock.schedule(delay, nullptr, [awaiting] { awaiting.resume(); });
    }
    void await_resume() const noexcept { }
};

}  // namespace

QCoro::Task<> Clock::sleep(Milliseconds delay)
{
    co_await SleepAwaiter {*this, delay};
}

Clock& Clock::system()
{
    static SystemClock clock;
    return clock;
}

}  // namespace platform
