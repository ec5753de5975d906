#pragma once

#include "pipeline/ApiKeyAccounts.h"
#include "pipeline/AudioCaptureService.h"
#include "pipeline/ServiceEndpoints.h"
#include "platform/BackgroundWork.h"
#include "platform/DesktopApplication.h"
#include "platform/UpdaterController.h"
#include "platform/scripted/FakeClock.h"
#include "platform/scripted/InMemoryKeyStore.h"
#include "platform/scripted/InMemoryUserDefaults.h"
#include "platform/scripted/ScriptedAudioHardware.h"
#include "settings/AppSettings.h"
#include "support/EventLoopWait.h"
#include "support/LocalWebSocketServer.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace testing_support {

// Scripted 48 kHz stereo audio, in-memory settings and keys, a fake clock for the engines'
// bounded waits, and a local WebSocket server in place of the cloud services. Network events
// are real, so a test runs the event loop until what it waits for has happened; fake time
// moves only when a test moves it.
class CloudServiceFixture : public ::testing::Test
{
protected:
    using Milliseconds = std::chrono::milliseconds;
    using Connection = LocalWebSocketServer::Connection;

    struct Reported {
        QString text;
        bool isFinal;
        friend bool operator==(const Reported&, const Reported&) = default;
    };

    // How a start or a stop that runs in the background of a test ended.
    struct Outcome {
        bool finished = false;
        std::optional<QString> failure;
        std::optional<QString> text;
    };

    void SetUp() override
    {
        ASSERT_TRUE(server.listen());
        endpoints.deepgramStreaming = server.url();
        endpoints.elevenLabsStreaming = server.url();
        // The OpenAI host and the relay are web origins: the engines connect to their
        // WebSocket form.
        QUrl webOrigin = server.url();
        webOrigin.setScheme(QStringLiteral("http"));
        endpoints.openAI = webOrigin;
        endpoints.relay = webOrigin;
        endpoints.relayCredentialHeader = "X-Test-Relay-Client";
        endpoints.relayCredentialValue = "test-client";
        hardware.nativeFormat = {48000, 2, platform::AudioSampleType::float32};
    }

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

    // The connection of the session started last, once the server accepted it; call once
    // per session.
    Connection& connection()
    {
        const size_t index = m_connectionsTaken++;
        EXPECT_TRUE(waitUntil([&] { return server.connections().size() > index; }));
        return *server.connections().at(index);
    }

    std::shared_ptr<platform::ScriptedAudioEngine> audio() const { return hardware.lastEngine(); }

    // Delivers tap buffers of 4800 frames (100 ms at 48 kHz) and runs until the processing
    // queue has handed them all on.
    void speak(int buffers, float level = 0.1f)
    {
        for (int buffer = 0; buffer < buffers; ++buffer) {
            EXPECT_TRUE(audio()->deliverFrames(4800, level));
        }
        waitUntil([this] { return isQuiet(); });
    }

    double fakeSeconds() const { return clock.monotonicSeconds(); }

    static QCoro::Task<> watchStart(QCoro::Task<> task, std::shared_ptr<Outcome> outcome)
    {
        try {
            co_await std::move(task);
        } catch (const platform::LocalizedError& error) {
            outcome->failure = error.localizedDescription();
        } catch (const std::exception& error) {
            outcome->failure = QString::fromUtf8(error.what());
        }
        outcome->finished = true;
    }

    static QCoro::Task<> watchStop(QCoro::Task<std::optional<QString>> task, std::shared_ptr<Outcome> outcome)
    {
        outcome->text = co_await std::move(task);
        outcome->finished = true;
    }

    LogCapture log;
    platform::InMemoryUserDefaults defaults;
    platform::RecordingUpdaterController updater;
    platform::RecordingDesktopApplication desktop;
    quillorna::AppSettings settings {defaults, updater, desktop};
    platform::FakeClock clock;
    platform::ScriptedAudioHardware hardware;
    quillorna::AudioCaptureService capture {hardware, settings, clock};
    platform::InMemoryKeyStore keys;
    LocalWebSocketServer server;
    quillorna::ServiceEndpoints endpoints;

private:
    size_t m_connectionsTaken = 0;
};

// One cloud engine in that setting, its results and the reasons its service gave for
// ending a session.
template <typename Engine> class CloudEngineFixture : public CloudServiceFixture
{
protected:
    void SetUp() override
    {
        CloudServiceFixture::SetUp();
        if constexpr (requires { Engine::saveAPIKey(QStringLiteral("test-key"), keys); }) {
            ASSERT_TRUE(Engine::saveAPIKey(QStringLiteral("test-key"), keys).saved);
        } else {
            // Engines on the language model's OpenAI key.
            keys.plant(quillorna::apiKeys::appService(), quillorna::apiKeys::languageModelAccount("openai"),
                QStringLiteral("test-key"));
        }
        engine = std::make_unique<Engine>(capture, settings, keys, clock, endpoints);
        engine->setSessionEndHandler([this](const QString& reason) { endReasons.append(reason); });
        log.clear();
    }

    void TearDown() override { engine.reset(); }

    std::shared_ptr<Outcome> launchStart()
    {
        auto outcome = std::make_shared<Outcome>();
        watchStart(engine->startTranscription(QLocale(QLocale::English),
                       [this](const QString& text, bool isFinal) {
                           reported.push_back({text, isFinal});
                       }),
            outcome);
        return outcome;
    }

    // Starts and runs until the start ended; its failure, if any.
    std::optional<QString> start()
    {
        const auto outcome = launchStart();
        EXPECT_TRUE(waitUntil([&] { return outcome->finished; }));
        return outcome->failure;
    }

    std::shared_ptr<Outcome> launchStop()
    {
        auto outcome = std::make_shared<Outcome>();
        watchStop(engine->stopTranscription(), outcome);
        return outcome;
    }

    // Stops and runs until the stop returned (the service answers on its own, or not at
    // all and the test does not need the bound); its text.
    std::optional<QString> stop()
    {
        const auto outcome = launchStop();
        EXPECT_TRUE(waitUntil([&] { return outcome->finished; }));
        return outcome->text;
    }

    bool waitForReports(size_t count)
    {
        return waitUntil([&] { return reported.size() >= count; });
    }

    std::unique_ptr<Engine> engine;
    std::vector<Reported> reported;
    QStringList endReasons;
};

}  // namespace testing_support
