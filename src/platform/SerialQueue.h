#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace platform {

// Work that runs one item at a time, in the order it was queued, on a worker thread (never
// the main thread). Cheap to make: queues borrow threads from a shared pool while they have
// work. Items already queued still run after the queue object is gone.
class SerialQueue
{
public:
    explicit SerialQueue(QString label);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const QString& label() const;

    // Queues `work` and returns at once.
    void async(std::function<void()> work);
    // Queues `work` and waits until it and everything queued before it have run. Must not
    // be called from an item of this same queue.
    void sync(std::function<void()> work);
    // Whether the calling code runs as an item of this queue.
    bool isCurrent() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

}  // namespace platform
