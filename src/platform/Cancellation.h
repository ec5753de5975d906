#pragma once

#include "platform/LocalizedError.h"
#include "platform/Published.h"

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>

namespace platform {

class Clock;

// A request that work under way end early. Copies share one request; a default-made one is
// simply never cancelled. Meant for the main thread.
class Cancellation
{
public:
    Cancellation();

    void cancel();
    bool isCancelled() const;
    // Calls `onCancel` once cancel() is called, on the cancelling thread; at once when the
    // request was already made. Ending the subscription withdraws the callback.
    [[nodiscard]] Subscription whenCancelled(std::function<void()> onCancel) const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

// What cancelled work throws.
class CancelledError : public LocalizedError
{
public:
    CancelledError()
        : LocalizedError(QStringLiteral("The operation was cancelled."))
    {
    }
};

// Suspends the awaiting main-thread task for `delay` on the clock, and throws CancelledError
// as soon as the cancellation is requested (also when it was before the sleep began).
QCoro::Task<> sleepUnlessCancelled(Clock& clock, std::chrono::milliseconds delay, Cancellation cancellation);

}  // namespace platform
