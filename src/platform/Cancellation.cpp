#include "platform/Cancellation.h"

#include "platform/Clock.h"
#include "platform/MainThread.h"

#include <coroutine>
#include <map>

namespace platform {

struct Cancellation::State {
    bool isCancelled = false;
    int nextId = 0;
    std::map<int, std::function<void()>> callbacks;
};

Cancellation::Cancellation()
    : m_state(std::make_shared<State>())
{
}

void Cancellation::cancel()
{
    if (m_state->isCancelled) {
        return;
    }
    m_state->isCancelled = true;
    // A callback may end other subscriptions while it runs.
    auto callbacks = std::exchange(m_state->callbacks, {});
    for (auto& [id, callback] : callbacks) {
        callback();
    }
}

bool Cancellation::isCancelled() const
{
    return m_state->isCancelled;
}

Subscription Cancellation::whenCancelled(std::function<void()> onCancel) const
{
    if (m_state->isCancelled) {
        onCancel();
        return {};
    }
    const int id = m_state->nextId++;
    m_state->callbacks.emplace(id, std::move(onCancel));
    std::weak_ptr<State> weakState = m_state;
    return Subscription([weakState, id] {
        if (auto state = weakState.lock()) {
            state->callbacks.erase(id);
        }
    });
}

namespace {

// Resumes once, on whichever comes first: the clock or the cancellation. The resumption is
// posted, so the cancelling code never runs the rest of the sleeping task inside cancel().
struct CancellableSleep {
    struct Shared {
        std::coroutine_handle<> waiter;
        ScheduledWork timer;
        Subscription onCancel;

        void resume()
        {
            if (auto awaiting = std::exchange(waiter, {})) {
                postToMain(nullptr, [awaiting] { awaiting.resume(); });
            }
        }
    };

    Clock& clock;
    std::chrono::milliseconds delay;
    Cancellation cancellation;
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();

    bool await_ready() const noexcept { return cancellation.isCancelled(); }
    void await_suspend(std::coroutine_handle<> awaiting)
    {
        shared->waiter = awaiting;
        std::weak_ptr<Shared> weakShared = shared;
        shared->timer = clock.schedule(delay, nullptr, [weakShared] {
            if (auto alive = weakShared.lock()) {
                alive->resume();
            }
        });
        shared->onCancel = cancellation.whenCancelled([weakShared] {
            if (auto alive = weakShared.lock()) {
                alive->resume();
            }
        });
    }
    // Whether the sleep ended by the cancellation.
    bool await_resume() const
    {
        shared->timer.cancel();
        shared->onCancel.cancel();
        return cancellation.isCancelled();
    }
};

}  // namespace

QCoro::Task<> sleepUnlessCancelled(Clock& clock, std::chrono::milliseconds delay, Cancellation cancellation)
{
    // A named awaiter: g++ 12 destroys a braced temporary awaited in place twice.
    CancellableSleep sleep {clock, delay, cancellation};
    if (co_await sleep) {
        throw CancelledError();
    }
}

}  // namespace platform
