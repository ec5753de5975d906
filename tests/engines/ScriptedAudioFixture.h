#pragma once

#include "pipeline/ApiKeyAccounts.h"
#include "platform/BackgroundWork.h"
#include "platform/scripted/InMemoryKeyStore.h"
#include "support/BackgroundOutcome.h"
#include "support/EventLoopWait.h"
#include "support/QtPrinters.h"
#include "support/ScriptedCapture.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace testing_support {

// Scripted audio hardware, in-memory settings and keys and a fake clock around the speech
// engines. Threads and sockets are real, so a test runs the event loop until what it waits
// for has happened; fake time moves only when a test moves it.
class ScriptedAudioFixture : public ::testing::Test, protected ScriptedCapture
{
protected:
    using Milliseconds = std::chrono::milliseconds;

    struct Reported {
        QString text;
        bool isFinal;
        friend bool operator==(const Reported&, const Reported&) = default;
    };

    using Outcome = BackgroundOutcome;

    static bool waitUntil(const std::function<bool()>& done) { return runEventLoopUntil(done); }

    // No thread is about to answer, but for engine starts the test holds on purpose.
    bool isQuiet() const { return platform::backgroundWorkInFlight() <= hardware.startsInProgress(); }

    // Runs what is posted and queued now, and what that posts in turn.
    void settle()
    {
        for (int round = 0; round < 20; ++round) {
            waitUntil([this] { return isQuiet(); });
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

    // Runs until `done`, moving the fake clock on in 100 ms steps whenever no thread is
    // about to answer; for waits that only fake time ends.
    bool driveClockUntil(const std::function<bool()>& done, Milliseconds fakeLimit = std::chrono::seconds(60))
    {
        Milliseconds advanced {0};
        for (;;) {
            waitUntil([this] { return isQuiet(); });
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            if (done()) {
                return true;
            }
            if (advanced >= fakeLimit) {
                return false;
            }
            clock.advance(Milliseconds(100));
            advanced += Milliseconds(100);
        }
    }

    std::shared_ptr<platform::ScriptedAudioEngine> audio() const { return hardware.lastEngine(); }

    double fakeSeconds() const { return clock.monotonicSeconds(); }

    static QCoro::Task<> watchStop(QCoro::Task<std::optional<QString>> task, std::shared_ptr<Outcome> outcome)
    {
        outcome->text = co_await std::move(task);
        outcome->finished = true;
    }

    platform::InMemoryKeyStore keys;
};

}  // namespace testing_support
