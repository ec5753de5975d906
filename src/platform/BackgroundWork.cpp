#include "platform/BackgroundWork.h"

#include "platform/MainThread.h"

#include <QThreadPool>

#include <atomic>
#include <coroutine>

namespace platform {
namespace {

std::atomic<int> inFlight {0};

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
    ++inFlight;
    blockingWorkPool().start([work = std::move(work), thenOnMain = std::move(thenOnMain)]() mutable {
        work();
        postToMain(nullptr, [thenOnMain = std::move(thenOnMain)] {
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

int backgroundWorkInFlight()
{
    return inFlight.load();
}

void detail::countBackgroundWork(int delta)
{
    inFlight += delta;
}

}  // namespace platform
