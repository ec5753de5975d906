#pragma once

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>

namespace platform {

// Runs `work` on a pool thread meant for calls that may block, then calls `thenOnMain` on
// the main thread.
void startBackgroundWork(std::function<void()> work, std::function<void()> thenOnMain);

// How many items of work off the main thread (background work, items of serial queues) have
// not finished yet, counting background work until its result reached the main thread. Lets
// a test tell "waiting for a thread" from "waiting for time".
int backgroundWorkInFlight();

namespace detail {

void countBackgroundWork(int delta);

struct BackgroundAwaiter {
    std::function<void()> work;
    std::shared_ptr<std::exception_ptr> failure = std::make_shared<std::exception_ptr>();

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> awaiting)
    {
        startBackgroundWork(
            [work = std::move(work), failure = failure] {
                try {
                    work();
                } catch (...) {
                    *failure = std::current_exception();
                }
            },
            [awaiting] { awaiting.resume(); });
    }
    void await_resume() const
    {
        if (*failure) {
            std::rethrow_exception(*failure);
        }
    }
};

}  // namespace detail

// Suspends the awaiting main-thread task while `work` runs on a background thread; what
// `work` throws is thrown here.
inline QCoro::Task<> runInBackground(std::function<void()> work)
{
    // A named awaiter: g++ 12 destroys a braced temporary awaited in place twice.
    detail::BackgroundAwaiter awaiter {std::move(work)};
    co_await awaiter;
}

}  // namespace platform
