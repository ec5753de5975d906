/*
 * Runs each queue's items in order by letting at most one pool task drain it at a time. async()
 * appends under the mutex and starts a drain only when none is running. The drain pops items until
 * the deque is empty, then clears isDraining under the same lock, so a concurrent async() is
 * either picked up or starts the next drain. sync() is async() plus a wait on a future.
 */
#include "platform/SerialQueue.h"

#include "platform/BackgroundWork.h"
#include "platform/Log.h"

#include <QRunnable>
#include <QThreadPool>

#include <cassert>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>

namespace platform {
namespace {

QThreadPool& serialQueuePool()
{
    // Queues are many and mostly idle; a pool of its own keeps them from waiting behind
    // long work elsewhere.
    static QThreadPool* pool = makeSeparatePool(64);
    return *pool;
}

}  // namespace

struct SerialQueue::State {
    QString label;
    std::mutex mutex;
    std::deque<std::function<void()>> pending;
    bool isDraining = false;
};

namespace {

// The state being drained on this thread, compared by address in isCurrent().
thread_local const void* currentQueueState = nullptr;

}  // namespace

SerialQueue::SerialQueue(QString label)
    : m_state(std::make_shared<State>())
{
    m_state->label = std::move(label);
}

SerialQueue::~SerialQueue() = default;

const QString& SerialQueue::label() const
{
    return m_state->label;
}

void SerialQueue::async(std::function<void()> work)
{
    detail::countBackgroundWork(1);
    {
        std::lock_guard lock(m_state->mutex);
        m_state->pending.push_back(std::move(work));
        if (m_state->isDraining) {
            return;
        }
        m_state->isDraining = true;
    }
    // The drain holds the state, so queued items outlive the queue object.
    serialQueuePool().start([state = m_state] {
        currentQueueState = state.get();
        for (;;) {
            std::function<void()> next;
            {
                std::lock_guard lock(state->mutex);
                if (state->pending.empty()) {
                    state->isDraining = false;
                    break;
                }
                next = std::move(state->pending.front());
                state->pending.pop_front();
            }
            try {
                // Runs with the mutex released, so an item can queue more work on its own queue.
                next();
            } catch (const std::exception& error) {
                // An item must not take the pool thread down with it.
                logLine(QStringLiteral("[Quillorna] %1: queued work failed: %2")
                            .arg(state->label, QString::fromUtf8(error.what())));
            }
            detail::countBackgroundWork(-1);
        }
        currentQueueState = nullptr;
    });
}

void SerialQueue::sync(std::function<void()> work)
{
    // A waiting item would occupy the queue's only drain, so the work it waits for could never
    // start.
    assert(!isCurrent());
    std::promise<void> done;
    auto finished = done.get_future();
    // References suffice: finished.get() keeps this frame alive until the promise is set.
    async([&work, &done] {
        try {
            work();
            done.set_value();
        } catch (...) {
            // Hands the exception to the caller through finished.get(); the drain's handler would
            // only log it.
            done.set_exception(std::current_exception());
        }
    });
    finished.get();
}

bool SerialQueue::isCurrent() const
{
    return currentQueueState == m_state.get();
}

}  // namespace platform
