/*
 * Simulates time for code that schedules work. schedule() queues an item by its due time on the
 * elapsed-time scale, and advance() steps from one due item to the next, running each on the
 * caller's thread.
 */
#include "platform/scripted/FakeClock.h"

#include <QPointer>

#include <algorithm>
#include <tuple>

namespace platform {

struct FakeClock::Pending {
    Milliseconds due;
    std::uint64_t sequence;
    std::shared_ptr<std::atomic<bool>> cancelled;
    QPointer<QObject> receiver;
    // Tells work scheduled without a receiver, which runs regardless, from work whose receiver has
    // since been destroyed, which is skipped; the QPointer is null in both cases.
    bool needsReceiver;
    std::function<void()> work;
};

FakeClock::FakeClock(QDateTime start)
    : m_wallClock(std::move(start))
{
}

FakeClock::~FakeClock() = default;

QDateTime FakeClock::now() const
{
    return m_wallClock;
}

double FakeClock::monotonicSeconds() const
{
    return std::chrono::duration<double>(m_elapsed).count();
}

ScheduledWork FakeClock::schedule(Milliseconds delay, QObject* receiver, std::function<void()> work)
{
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    // A negative delay counts as zero; the sequence number keeps items due at the same moment in
    // scheduling order.
    m_pending.push_back(std::make_unique<Pending>(Pending {m_elapsed + std::max(delay, Milliseconds(0)),
        m_nextSequence++, cancelled, receiver, receiver != nullptr, std::move(work)}));
    return ScheduledWork(std::move(cancelled));
}

void FakeClock::advance(Milliseconds step)
{
    const Milliseconds target = m_elapsed + step;
    for (;;) {
        // Searched anew each round, because work may schedule more. With items due at 100 and 300,
        // advance(250) runs the first at 100; if that schedules another 50 later, it runs at 150,
        // and time ends at 250.
        auto next = std::min_element(m_pending.begin(), m_pending.end(),
            [](const auto& a, const auto& b) { return std::tie(a->due, a->sequence) < std::tie(b->due, b->sequence); });
        if (next == m_pending.end() || (*next)->due > target) {
            break;
        }
        // Taken out of the list before it runs, since work that schedules more can reallocate the
        // vector.
        std::unique_ptr<Pending> due = std::move(*next);
        m_pending.erase(next);
        m_wallClock = m_wallClock.addMSecs((due->due - m_elapsed).count());
        m_elapsed = due->due;
        if (!*due->cancelled && (!due->needsReceiver || due->receiver)) {
            due->work();
        }
    }
    m_wallClock = m_wallClock.addMSecs((target - m_elapsed).count());
    m_elapsed = target;
}

void FakeClock::setNow(const QDateTime& wallClock)
{
    // Moves the wall clock only; elapsed time and due times stay as they are.
    m_wallClock = wallClock;
}

int FakeClock::pendingWorkCount() const
{
    return static_cast<int>(
        std::count_if(m_pending.begin(), m_pending.end(), [](const auto& pending) { return !*pending->cancelled; }));
}

}  // namespace platform
