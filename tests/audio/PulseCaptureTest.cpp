/*
 * Plays tones into a virtual microphone and checks what the capture service's engine hands to its
 * tap. A test feeds the microphone, starts an engine through startCapture() and then runs the
 * event loop until enough frames or notifications have arrived. The tap appends to vectors that
 * the test reads under a shared mutex. Feeding comes before the start because the writer simply
 * waits until something records, so the capture begins with the tone.
 */
#include "RealAudioFixture.h"

#include "platform/AudioEngine.h"

#include <cmath>
#include <mutex>
#include <vector>

namespace {

using testing_support::PrivatePulseServer;
using testing_support::RealAudioFixture;

class PulseCaptureTest : public RealAudioFixture
{
protected:
    // Sets up a capture as the speech engines do and collects what its tap delivers.
    std::shared_ptr<platform::AudioEngine> startCapture()
    {
        // The tap goes in before the start, so that the first buffers reach it too. A failed start
        // is noted by EXPECT only: the engine is returned all the same.
        auto engine = capture->makeEngine();
        capture->configureSharedMicrophone(*engine);
        engine->installTap(1024, [this](const platform::AudioBuffer& buffer) {
            std::lock_guard lock(mutex);
            formats.push_back(buffer.format());
            frameCounts.push_back(buffer.frameLength());
            const auto samples = buffer.floatSamples();
            collected.insert(collected.end(), samples.begin(), samples.end());
        });
        EXPECT_EQ(runToEnd(capture->startAudioEngineWithRetries(engine, 5)), std::nullopt);
        return engine;
    }

    size_t collectedFrames()
    {
        // Must not be called with the lock already held, since std::mutex is not recursive.
        std::lock_guard lock(mutex);
        return collected.size();
    }

    std::mutex mutex;
    std::vector<float> collected;
    std::vector<platform::AudioFormat> formats;
    std::vector<int> frameCounts;
};

TEST_F(PulseCaptureTest, TheVirtualMicrophoneIsListedAndWhatItHearsReachesTheTap)
{
    const auto devices = capture->inputDevices();
    // The null output has a monitor source in PulseAudio; it must not be listed as an input.
    ASSERT_EQ(devices.size(), 1);
    EXPECT_EQ(devices.first().uid, PrivatePulseServer::microphone);
    EXPECT_FALSE(devices.first().name.isEmpty());
    EXPECT_EQ(capture->defaultInputDeviceUID(), PrivatePulseServer::microphone);
    EXPECT_EQ(capture->availableSampleRates(devices.first().id), QList<double> {16000});

    server->feed(PrivatePulseServer::microphone, testing_support::tone16kMono(440, 1.0));
    auto engine = startCapture();
    // Fifteen buffers are 15360 frames, 0.96 s, which fit in the 16000 frames of the one-second
    // tone; a sixteenth would not.
    ASSERT_TRUE(waitUntil([&] { return collectedFrames() >= 15 * 1024; }));
    engine->stop();

    std::lock_guard lock(mutex);
    for (size_t i = 0; i < formats.size(); ++i) {
        EXPECT_EQ(formats[i], (platform::AudioFormat {16000, 1, platform::AudioSampleType::float32}));
        EXPECT_EQ(frameCounts[i], 1024);
    }
    double sum = 0;
    int crossings = 0;
    // A sine of amplitude 0.5 has an RMS of about 0.354. At 440 Hz it crosses zero twice a period,
    // 880 times a second, so 15360 frames hold about 845 crossings.
    for (size_t i = 0; i < collected.size(); ++i) {
        sum += double(collected[i]) * collected[i];
        crossings += i > 0 && (collected[i - 1] < 0) != (collected[i] < 0);
    }
    EXPECT_NEAR(std::sqrt(sum / double(collected.size())), 0.5 / std::sqrt(2.0), 0.02);
    EXPECT_NEAR(crossings / (double(collected.size()) / 16000), 880, 15);
}

TEST_F(PulseCaptureTest, TheChosenMicrophoneIsRecordedEvenWhenAnotherIsTheDefault)
{
    ASSERT_TRUE(server->addMicrophone(QStringLiteral("other_mic"), true)) << server->errorText().toStdString();
    ASSERT_TRUE(waitUntil([&] { return capture->defaultInputDeviceUID() == "other_mic"; }));
    settings.setSelectedInputDeviceUID(PrivatePulseServer::microphone);

    server->feed(PrivatePulseServer::microphone, testing_support::tone16kMono(440, 0.5));
    auto engine = startCapture();
    EXPECT_TRUE(log.contains("[Murmelink] Input device set to virtual_mic (AU re-initialized)"));
    // Six buffers are 0.384 s, within the 0.5 s fed to the chosen microphone alone.
    ASSERT_TRUE(waitUntil([&] { return collectedFrames() >= 6 * 1024; })) << collectedFrames() << " frames\n"
                                                                          << log.lines().join("\n").toStdString();
    engine->stop();
}

TEST_F(PulseCaptureTest, UnpluggingTheMicrophoneStopsTheEngineAndSaysSo)
{
    server->feed(PrivatePulseServer::microphone, testing_support::tone16kMono(440, 0.5));
    auto engine = startCapture();
    ASSERT_TRUE(engine->isRunning());
    std::atomic<int> changes {0};
    auto observer = engine->observeConfigurationChange([&] { ++changes; });

    ASSERT_TRUE(server->removeMicrophones()) << server->errorText().toStdString();
    ASSERT_TRUE(waitUntil([&] { return changes > 0 && !engine->isRunning(); }));
    ASSERT_TRUE(waitUntil([&] { return capture->inputDevices().isEmpty(); }));
    EXPECT_FALSE(engine->inputFormat().isValid());

    // Plugged in again: the input has its format back and tells once more.
    const int changesWhileGone = changes;
    ASSERT_TRUE(server->addMicrophone(PrivatePulseServer::microphone, true));
    // Compared with the count taken while the microphone was gone, because the removal may have
    // notified more than once.
    ASSERT_TRUE(waitUntil([&] { return changes > changesWhileGone; }));
    EXPECT_TRUE(engine->inputFormat().isValid());
}

}  // namespace
