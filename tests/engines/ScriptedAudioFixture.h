#pragma once

#include "pipeline/ApiKeyAccounts.h"
#include "pipeline/STTEngineProtocol.h"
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

// A result an engine reported.
struct ReportedResult {
    QString text;
    bool isFinal;
    friend bool operator==(const ReportedResult&, const ReportedResult&) = default;
};

// Scripted audio hardware, in-memory settings and keys and a fake clock around the speech
// engines. Threads and sockets are real, so a test runs the event loop until what it waits
// for has happened; fake time moves only when a test moves it.
class ScriptedAudioFixture : public ::testing::Test, protected ScriptedCapture
{
protected:
    using Milliseconds = std::chrono::milliseconds;

    using Reported = ReportedResult;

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

    platform::InMemoryKeyStore keys;
};

// Starts and stops the speech engine a fixture made and keeps what it reported.
class SpeechEngineDriver
{
protected:
    virtual ~SpeechEngineDriver() = default;

    // The fixture's engine.
    virtual quillorna::STTEngineProtocol& drivenEngine() = 0;

    // Starts in the background; results go to `reported` unless `onResult` takes them.
    std::shared_ptr<BackgroundOutcome> launchStart(std::function<void(const QString&, bool)> onResult = {})
    {
        auto outcome = std::make_shared<BackgroundOutcome>();
        if (!onResult) {
            onResult = [this](const QString& text, bool isFinal) { reported.push_back({text, isFinal}); };
        }
        watchTask(drivenEngine().startTranscription(QLocale(QLocale::English), std::move(onResult)), outcome);
        return outcome;
    }

    // Starts and runs until the start ended; its failure, if any.
    std::optional<QString> start(std::function<void(const QString&, bool)> onResult = {})
    {
        const auto outcome = launchStart(std::move(onResult));
        EXPECT_TRUE(runEventLoopUntil([&] { return outcome->finished; }));
        return outcome->failure;
    }

    std::shared_ptr<BackgroundOutcome> launchStop()
    {
        auto outcome = std::make_shared<BackgroundOutcome>();
        watchTask(drivenEngine().stopTranscription(), outcome);
        return outcome;
    }

    // Stops and runs until the stop returned (the engine ends it on its own, or the test
    // does not need its bound); its text.
    std::optional<QString> stop()
    {
        const auto outcome = launchStop();
        EXPECT_TRUE(runEventLoopUntil([&] { return outcome->finished; }));
        return outcome->text;
    }

    bool waitForReports(size_t count)
    {
        return runEventLoopUntil([&] { return reported.size() >= count; });
    }

    std::vector<ReportedResult> reported;
};

}  // namespace testing_support
