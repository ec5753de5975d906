/*
 * Exercises platform::SerialQueue from the test's thread: order and mutual exclusion of queued
 * items, their survival past the queue, and exceptions thrown inside them. async() adds work
 * without waiting, and sync() doubles as the barrier after which results can be read.
 */
#include "platform/SerialQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

namespace {

using platform::SerialQueue;

TEST(SerialQueueTest, ItemsRunOneAtATimeInTheOrderQueued)
{
    SerialQueue queue(QStringLiteral("test.order"));
    std::vector<int> order;
    std::atomic<int> running {0};
    std::atomic<bool> overlapped {false};
    for (int item = 0; item < 200; ++item) {
        queue.async([&, item] {
            // fetch_add returns the count before adding, so anything above 0 means another item
            // was still inside.
            overlapped = overlapped || running.fetch_add(1) > 0;
            order.push_back(item);
            --running;
        });
    }
    // Queued last, so its return means the 200 items before it are done and `order` can be read.
    queue.sync([] {});
    ASSERT_EQ(order.size(), 200u);
    for (int item = 0; item < 200; ++item) {
        EXPECT_EQ(order[size_t(item)], item);
    }
    EXPECT_FALSE(overlapped);
    EXPECT_EQ(queue.label(), "test.order");
}

TEST(SerialQueueTest, AnItemKnowsItsQueueAndQueuedItemsOutliveTheQueue)
{
    auto queue = std::make_unique<SerialQueue>(QStringLiteral("test.lifetime"));
    bool onQueue = false;
    queue->sync([&] { onQueue = queue->isCurrent(); });
    EXPECT_TRUE(onQueue);
    EXPECT_FALSE(queue->isCurrent());

    // Each item holds its own share of the counter, so it needs nothing from the destroyed queue.
    auto ran = std::make_shared<std::atomic<int>>(0);
    SerialQueue witness(QStringLiteral("test.witness"));
    for (int item = 0; item < 50; ++item) {
        queue->async([ran] { ++*ran; });
    }
    queue.reset();
    // Whatever was queued still runs.
    for (int round = 0; round < 2000 && *ran < 50; ++round) {
        witness.sync([] {});
    }
    EXPECT_EQ(*ran, 50);
}

TEST(SerialQueueTest, AFailingItemNeitherStopsTheQueueNorHangsAWaitingCaller)
{
    SerialQueue queue(QStringLiteral("test.failure"));
    // Nobody waits for this item, so its exception has no caller to go to, whereas the one from
    // sync() below must reach the caller.
    queue.async([] { throw std::runtime_error("broken item"); });
    EXPECT_THROW(queue.sync([] { throw std::runtime_error("broken sync item"); }), std::runtime_error);
    bool ranAfter = false;
    queue.sync([&] { ranAfter = true; });
    EXPECT_TRUE(ranAfter);
}

}  // namespace
