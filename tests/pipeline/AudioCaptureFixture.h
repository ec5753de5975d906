#pragma once

#include "platform/BackgroundWork.h"
#include "support/BackgroundOutcome.h"
#include "support/EventLoopWait.h"
#include "support/QtPrinters.h"
#include "support/ScriptedCapture.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <functional>

namespace testing_support {

// The capture service on scripted hardware, in-memory settings and a fake clock, and ways
// to run the program on until what a test waits for has happened.
class AudioCaptureFixture : public ::testing::Test, protected ScriptedCapture
{
protected:
    using Milliseconds = std::chrono::milliseconds;

    AudioCaptureFixture()
    {
        // Only what the capture says counts.
        log.clear();
    }

    // Runs the program until `done` answers true: posted work first, then whatever runs on
    // background threads, and only when nothing else can move (or every running start is
    // held on purpose) the fake clock, in 100 ms steps. False when `fakeLimit` of fake time
    // passed first.
    bool driveUntil(const std::function<bool()>& done, Milliseconds fakeLimit = std::chrono::seconds(60))
    {
        Milliseconds advanced {0};
        for (;;) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            if (done()) {
                return true;
            }
            if (platform::backgroundWorkInFlight() > hardware.startsInProgress()) {
                // A thread is about to answer: wait for its event rather than for time.
                if (!testing_support::runEventLoopUntil(
                        [&] { return platform::backgroundWorkInFlight() <= hardware.startsInProgress(); },
                        std::chrono::seconds(30))) {
                    return false;
                }
                continue;
            }
            if (advanced >= fakeLimit) {
                return false;
            }
            clock.advance(Milliseconds(100));
            advanced += Milliseconds(100);
        }
    }

    // Runs the program until `fakeTime` has passed on the fake clock.
    void driveFor(Milliseconds fakeTime)
    {
        const double until = clock.monotonicSeconds() + std::chrono::duration<double>(fakeTime).count() - 1e-9;
        driveUntil([&] { return clock.monotonicSeconds() >= until; });
    }

    using Outcome = BackgroundOutcome;

    // Lets the (already started) task run on; the outcome fills in when it ends.
    static std::shared_ptr<Outcome> launch(QCoro::Task<> task)
    {
        auto outcome = std::make_shared<Outcome>();
        watchTask(std::move(task), outcome);
        return outcome;
    }

    // Runs a task to its end; returns the description of what it threw, if anything.
    std::optional<QString> runToEnd(QCoro::Task<> task, Milliseconds fakeLimit = std::chrono::seconds(60))
    {
        const auto outcome = launch(std::move(task));
        EXPECT_TRUE(driveUntil([&] { return outcome->finished; }, fakeLimit));
        return outcome->failure;
    }

    double fakeSeconds() const { return clock.monotonicSeconds(); }

    platform::AudioHardware::Device device(
        std::uint32_t id, std::optional<QString> uid, std::optional<QString> name, int inputChannels = 1) const
    {
        return {id, std::move(uid), std::move(name), inputChannels};
    }
};

}  // namespace testing_support
