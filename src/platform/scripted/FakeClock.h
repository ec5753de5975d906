#pragma once

#include "platform/Clock.h"

#include <memory>
#include <vector>

namespace platform {

// A clock whose time moves only through advance(); due work runs inside advance().
class FakeClock : public Clock
{
public:
    explicit FakeClock(QDateTime start = QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC));
    ~FakeClock() override;

    QDateTime now() const override;
    double monotonicSeconds() const override;
    ScheduledWork schedule(Milliseconds delay, QObject* receiver, std::function<void()> work) override;

    // Moves time forward, running each scheduled work item when its time comes, in order.
    void advance(Milliseconds step);
    void setNow(const QDateTime& wallClock);
    int pendingWorkCount() const;

private:
    struct Pending;
    QDateTime m_wallClock;
    Milliseconds m_elapsed {0};
    std::uint64_t m_nextSequence = 0;
    std::vector<std::unique_ptr<Pending>> m_pending;
};

}  // namespace platform
