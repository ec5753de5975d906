/*
 * Checks how a named notification reaches its observers. A post on the main thread calls the
 * observers of that name before it returns, in the order they were added here, while a post from
 * another thread is queued until the main thread handles its events. An observation ends when its
 * handle is cancelled or its receiver is destroyed, so the tests keep the handles in variables for
 * as long as they want to hear something.
 */
#include "platform/NotificationCenter.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(NotificationCenterTest, PostOnTheMainThreadReachesObserversOfThatNameAtOnce)
{
    platform::NotificationCenter center;
    QStringList seen;
    auto first = center.observe(QStringLiteral("Changed"), nullptr, [&] { seen.append(QStringLiteral("first")); });
    auto other = center.observe(QStringLiteral("Other"), nullptr, [&] { seen.append(QStringLiteral("other")); });
    auto second = center.observe(QStringLiteral("Changed"), nullptr, [&] { seen.append(QStringLiteral("second")); });

    center.post(QStringLiteral("Changed"));

    EXPECT_EQ(seen, (QStringList {QStringLiteral("first"), QStringLiteral("second")}));
}

TEST(NotificationCenterTest, CancelledObserversAndGoneReceiversHearNothing)
{
    platform::NotificationCenter center;
    int calls = 0;
    auto receiver = std::make_unique<QObject>();
    auto held = center.observe(QStringLiteral("Changed"), receiver.get(), [&] { ++calls; });
    auto cancelled = center.observe(QStringLiteral("Changed"), nullptr, [&] { ++calls; });
    cancelled.cancel();
    // The handle of this observer is still held, so it is the loss of the receiver alone that must
    // silence it.
    receiver.reset();

    center.post(QStringLiteral("Changed"));

    EXPECT_EQ(calls, 0);
}

TEST(NotificationCenterTest, PostFromAnotherThreadIsDeliveredOnTheMainThread)
{
    platform::NotificationCenter center;
    QThread* deliveredOn = nullptr;
    auto observer = center.observe(QStringLiteral("Changed"), nullptr, [&] { deliveredOn = QThread::currentThread(); });

    std::unique_ptr<QThread> poster(QThread::create([&] { center.post(QStringLiteral("Changed")); }));
    poster->start();
    // Once the thread has ended the post is over, so the null check that follows proves that the
    // observer ran neither on the poster's thread nor inline.
    poster->wait();
    EXPECT_EQ(deliveredOn, nullptr);
    // Delivers what is queued for this thread without entering an event loop.
    QCoreApplication::sendPostedEvents();

    EXPECT_EQ(deliveredOn, QCoreApplication::instance()->thread());
}

}  // namespace
