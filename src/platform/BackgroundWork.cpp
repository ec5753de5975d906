#include "platform/BackgroundWork.h"

#include "platform/MainThread.h"

#include <QThreadPool>

#include <atomic>

namespace platform {
namespace {

std::atomic<int> inFlight {0};

QThreadPool& blockingWorkPool()
{
    // Separate from the global pool: a call that hangs here must not starve other work.
    static QThreadPool* pool = [] {
        auto* threads = new QThreadPool;
        threads->setMaxThreadCount(32);
        threads->setExpiryTimeout(30000);
        return threads;
    }();
    return *pool;
}

}  // namespace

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

int backgroundWorkInFlight()
{
    return inFlight.load();
}

void detail::countBackgroundWork(int delta)
{
    inFlight += delta;
}

}  // namespace platform
