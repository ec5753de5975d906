/*
 * Checks the pieces that decide when and on which thread work runs: posting to the main thread,
 * the clock with its fake, and the published value that notifies its subscribers. Work posted to
 * the main thread needs a turn of the event loop, so those tests run the loop before they look at
 * the result. The fake clock moves when a test advances it, which makes its timings exact, while
 * the system clock is tested against the real loop with a generous bound.
 */
#include "platform/MainThread.h"
#include "platform/Published.h"
#include "platform/scripted/FakeClock.h"
#include "support/EventLoopWait.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace std::chrono_literals;

TEST(PostToMain, RunsOnTheMainThreadOnALaterTurnAndOnlyWhileTheReceiverLives)
{
    auto receiver = std::make_unique<QObject>();
    QThread* ranOn = nullptr;
    bool ranForGoneReceiver = false;

    std::thread worker([&] { platform::postToMain(receiver.get(), [&] { ranOn = QThread::currentThread(); }); });
    // After the join the work has surely been posted, and the main thread has not yet run its
    // loop, so a value in ranOn could come just from an inline call.
    worker.join();
    EXPECT_EQ(ranOn, nullptr) << "posted work never runs inline";

    auto doomed = std::make_unique<QObject>();
    platform::postToMain(doomed.get(), [&] { ranForGoneReceiver = true; });
    // The receiver goes away while its work is still queued; that work must be dropped with it.
    doomed.reset();

    ASSERT_TRUE(testing_support::runEventLoopUntil([&] { return ranOn != nullptr; }, 5s));
    EXPECT_EQ(ranOn, QCoreApplication::instance()->thread());
    // One more pass over the queue gives the work of the gone receiver its chance to run before
    // the test claims that it did not.
    QCoreApplication::processEvents();
    EXPECT_FALSE(ranForGoneReceiver);
}

TEST(FakeClock, RunsDueWorkInOrderAndSkipsCancelledWork)
{
    platform::FakeClock clock;
    std::vector<int> order;
    clock.schedule(200ms, nullptr, [&] { order.push_back(2); });
    clock.schedule(100ms, nullptr, [&] { order.push_back(1); });
    auto cancelled = clock.schedule(150ms, nullptr, [&] { order.push_back(99); });
    cancelled.cancel();
    const QDateTime start = clock.now();

    // One millisecond short of the second piece of work. The next step reaches exactly 200 ms,
    // which shows that work is due at its time and not just after it.
    clock.advance(199ms);
    EXPECT_EQ(order, std::vector<int> {1});
    clock.advance(1ms);
    EXPECT_EQ(order, (std::vector<int> {1, 2}));
    EXPECT_EQ(start.msecsTo(clock.now()), 200);
    EXPECT_DOUBLE_EQ(clock.monotonicSeconds(), 0.2);
    EXPECT_EQ(clock.pendingWorkCount(), 0);
}

// The flag is taken by reference and written after the sleep, so the caller's variable must
// outlive the suspended task.
QCoro::Task<> sleepThenMark(platform::Clock& clock, bool& done)
{
    co_await clock.sleep(2s);
    done = true;
}

TEST(ClockSleep, ResumesTheTaskWhenTheFakeTimeHasPassed)
{
    platform::FakeClock clock;
    bool done = false;
    // A QCoro task runs at once up to its first suspension, so the sleep is already registered
    // when the clock is advanced. The returned task need not be kept for it to resume.
    sleepThenMark(clock, done);
    clock.advance(1999ms);
    EXPECT_FALSE(done);
    clock.advance(1ms);
    EXPECT_TRUE(done);
}

TEST(ClockSleep, SystemClockResumesOnTheEventLoop)
{
    bool shortDone = false;
    // The flag is a parameter and not a capture: the lambda is a temporary that is gone after this
    // statement, and captures would go with it, while parameters live in the coroutine's own
    // frame.
    [](bool& flag) -> QCoro::Task<> {
        co_await platform::Clock::system().sleep(10ms);
        flag = true;
    }(shortDone);
    EXPECT_FALSE(shortDone);
    EXPECT_TRUE(testing_support::runEventLoopUntil([&] { return shortDone; }, 5s));
}

TEST(Published, NewSubscriberGetsTheCurrentValueThenEveryAssignmentBeforeItIsStored)
{
    platform::Published<int> published(1);
    std::vector<std::pair<int, int>> seen;  // (delivered, stored at delivery time)
    auto subscription = published.subscribe([&](const int& value) { seen.emplace_back(value, published.value()); });
    published.assign(2);
    published.assign(2);
    // Subscribing delivers the current 1. The first assignment of 2 arrives while 1 is still
    // stored, and the second is delivered although the value does not change.
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>> {{1, 1}, {2, 1}, {2, 2}}));

    subscription.cancel();
    published.assign(3);
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(published.subscriberCount(), 0);
}

TEST(Published, SubscriptionEndsWhenItsHandleIsDestroyed)
{
    platform::Published<int> published(0);
    int calls = 0;
    {
        auto subscription = published.subscribe([&](const int&) { ++calls; });
    }
    published.assign(1);
    // The one call is the delivery on subscribing; the assignment after the handle's scope adds
    // none.
    EXPECT_EQ(calls, 1);
}

}  // namespace
