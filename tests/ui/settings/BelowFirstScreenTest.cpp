#include "ui/settings/BelowFirstScreen.h"

#include "support/EventLoopWait.h"

#include <QCoreApplication>
#include <QObject>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace {

using quillorna::buildBelowFirstScreen;

// Two pages that build at once take turns: between any two parts the event loop gets a
// turn of its own (here, to deliver what the part before posted), so no turn carries two
// pages' work. Before, each page ran its own timers, and two that expired together ran in
// one turn.
TEST(BelowFirstScreenTest, PartsOfTwoPagesRunOnePerTurnInTheOrderAsked)
{
    QObject first;
    QObject second;
    QStringList ran;
    const auto part = [&](const QString& name) {
        return [&ran, name] {
            ran << name;
            // Delivered on the next turn of the event loop.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [&ran, name] { ran << "turn after " + name; }, Qt::QueuedConnection);
        };
    };
    buildBelowFirstScreen(&first, [&, part] {
        part(QStringLiteral("first 1"))();
        buildBelowFirstScreen(&first, part(QStringLiteral("first 2")));
    });
    buildBelowFirstScreen(&second, part(QStringLiteral("second 1")));

    ASSERT_TRUE(testing_support::runEventLoopUntil([&] { return ran.size() == 6; }));
    EXPECT_EQ(ran,
        (QStringList {
            "first 1", "turn after first 1", "second 1", "turn after second 1", "first 2", "turn after first 2"}));
}

TEST(BelowFirstScreenTest, APartWhosePageIsGoneIsLeftOutAndTheRestRun)
{
    auto gone = std::make_unique<QObject>();
    QObject staying;
    QStringList ran;
    buildBelowFirstScreen(gone.get(), [&] { ran << "gone"; });
    buildBelowFirstScreen(&staying, [&] { ran << "staying"; });
    gone.reset();

    ASSERT_TRUE(testing_support::runEventLoopUntil([&] { return !ran.isEmpty(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, QStringList {"staying"});
}

}  // namespace
