#pragma once

#include "pipeline/AudioCaptureService.h"
#include "platform/Clock.h"
#include "platform/DesktopApplication.h"
#include "platform/UpdaterController.h"
#include "platform/linux/pulse/PulseAudioHardware.h"
#include "platform/scripted/InMemoryUserDefaults.h"
#include "settings/AppSettings.h"
#include "support/BackgroundOutcome.h"
#include "support/EventLoopWait.h"
#include "support/LogCapture.h"
#include "support/PrivatePulseServer.h"
#include "support/QtPrinters.h"
#include "support/SpeechSamples.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace testing_support {

// The capture service on a PulseAudio server of the test's own, with the system clock.
class RealAudioFixture : public ::testing::Test
{
protected:
    // Whether the server starts with its virtual microphone.
    virtual bool startsWithMicrophone() const { return true; }

    void SetUp() override
    {
        server = std::make_unique<PrivatePulseServer>(startsWithMicrophone());
        ASSERT_TRUE(server->start()) << server->errorText().toStdString();
        hardware = std::make_unique<platform::pulse::PulseAudioHardware>();
        capture = std::make_unique<quillorna::AudioCaptureService>(*hardware, settings, platform::Clock::system());
    }

    void TearDown() override
    {
        capture.reset();
        hardware.reset();
        server.reset();
    }

    static int wordCount(const QString& text) { return int(text.split(QLatin1Char(' '), Qt::SkipEmptyParts).size()); }

    // Waits as a person does before stopping: the whole sentence went into the microphone,
    // most of its words (`mostWords`) are on screen, and the live text has settled for two
    // seconds. On a busy machine the words trail the sound by a while.
    bool waitUntilTheSentenceIsHeard(
        const std::function<QString()>& liveText, int seconds = 60, int mostWords = 7) const
    {
        QString lastText;
        QElapsedTimer sinceChange;
        sinceChange.start();
        return waitUntil(
            [&] {
                const QString text = liveText();
                if (text != lastText) {
                    lastText = text;
                    sinceChange.restart();
                }
                return server->isFeedDone() && wordCount(text) >= mostWords && sinceChange.elapsed() >= 2000;
            },
            seconds);
    }

    // Runs the event loop until `done` answers true or `seconds` of real time passed: the
    // sound server and the recognizer work at their own pace.
    static bool waitUntil(const std::function<bool()>& done, int seconds = 30)
    {
        return runEventLoopUntil(done, std::chrono::seconds(seconds));
    }

    // Runs a task to its end on the event loop; the description of what it threw, if anything.
    static std::optional<QString> runToEnd(QCoro::Task<> task)
    {
        auto outcome = std::make_shared<BackgroundOutcome>();
        watchTask(std::move(task), outcome);
        EXPECT_TRUE(waitUntil([&] { return outcome->finished; }, 60));
        return outcome->failure;
    }

    LogCapture log;
    platform::InMemoryUserDefaults defaults;
    platform::RecordingUpdaterController updater;
    platform::RecordingDesktopApplication desktop;
    quillorna::AppSettings settings {defaults, updater, desktop};
    std::unique_ptr<PrivatePulseServer> server;
    std::unique_ptr<platform::pulse::PulseAudioHardware> hardware;
    std::unique_ptr<quillorna::AudioCaptureService> capture;
};

}  // namespace testing_support
