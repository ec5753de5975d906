/*
 * Runs blocking calls on a pool of their own and brings each one's completion back to the main
 * thread. Work passes the hold gate on its pool thread, runs, then posts its follow-up; the
 * coroutine form is the same path with resuming as the follow-up. An atomic counter tracks
 * unfinished work, and a second one, guarded for waiting by a mutex and condition, counts the
 * holds.
 */
#include "platform/BackgroundWork.h"

#include "platform/MainThread.h"

#include <QThreadPool>

#include <atomic>
#include <condition_variable>
#include <coroutine>
#include <mutex>

namespace platform {
namespace {

std::atomic<int> inFlight {0};

std::mutex holdLock;
std::condition_variable holdsEnded;
// Changed under the lock; read without it first, so work that nothing holds never locks.
std::atomic<int> holds {0};

void waitWhileHeld()
{
    if (holds.load(std::memory_order_acquire) == 0) {
        return;
    }
    std::unique_lock lock(holdLock);
    // Relaxed order is enough here, because the lock already orders this read with the changes to
    // the count.
    holdsEnded.wait(lock, [] { return holds.load(std::memory_order_relaxed) == 0; });
}

QThreadPool& blockingWorkPool()
{
    // Separate from the global pool: a call that hangs here must not starve other work.
    static QThreadPool* pool = makeSeparatePool(32);
    return *pool;
}

}  // namespace

QThreadPool* makeSeparatePool(int maximumThreads)
{
    auto* threads = new QThreadPool;
    threads->setMaxThreadCount(maximumThreads);
    threads->setExpiryTimeout(30000);
    return threads;
}

void startBackgroundWork(std::function<void()> work, std::function<void()> thenOnMain)
{
    // Counted before it is queued, so work still waiting for a thread or a hold is included.
    ++inFlight;
    blockingWorkPool().start([work = std::move(work), thenOnMain = std::move(thenOnMain)]() mutable {
        waitWhileHeld();
        work();
        postToMain(nullptr, [thenOnMain = std::move(thenOnMain)] {
            // Lowered before the follow-up runs, so a follow-up that reads the count no longer
            // finds its own work in it.
            --inFlight;
            thenOnMain();
        });
    });
}

QCoro::Task<> runInBackground(std::function<void()> work)
{
    struct Awaiter {
        std::function<void()> work;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> awaiting)
        {
            startBackgroundWork(std::move(work), [awaiting] { awaiting.resume(); });
        }
        void await_resume() const noexcept { }
    };
    // Named: g++ 12 mishandles temporaries in a co_await expression.
    Awaiter awaiter {std::move(work)};
    co_await awaiter;
}

BackgroundWorkHold::BackgroundWorkHold()
{
    const std::lock_guard lock(holdLock);
    ++holds;
}

BackgroundWorkHold::~BackgroundWorkHold()
{
    {
        const std::lock_guard lock(holdLock);
        --holds;
    }
    // Waiters check the count again on waking: when one of two holds ends, it is still 1 and they
    // go back to sleep.
    holdsEnded.notify_all();
}

int backgroundWorkInFlight()
{
    return inFlight.load();
}

void detail::countBackgroundWork(int delta)
{
    inFlight += delta;
}

}  // namespace platform
