// The dictation manager with the real built-in engine on scripted audio and a scripted
// recognizer: what a user sees when the microphone is missing, refuses or goes away.

#include "AudioCaptureFixture.h"

#include "pipeline/AppleSpeechEngine.h"
#include "platform/scripted/ScriptedSpeechRecognition.h"
#include "support/FakeDictationServices.h"

namespace {

using namespace std::chrono_literals;
using platform::ScriptedStart;
using testing_support::AudioCaptureFixture;

// Manager, engine and capture share one fake clock, so driveUntil moves time for them together.
// AudioCaptureFixture has to stay the first base, because its clock is handed to
// FakeDictationServices during construction.
class BuiltInDictationTest : public AudioCaptureFixture, protected testing_support::FakeDictationServices
{
protected:
    BuiltInDictationTest()
        : FakeDictationServices(defaults, clock)
    {
        quillorna::DictationManager::Engines engines;
        auto builtIn = std::make_unique<quillorna::AppleSpeechEngine>(capture, speech, clock);
        // Taken before ownership moves on, so that tests can still ask the engine for its state.
        engine = builtIn.get();
        engines.appleSpeech = std::move(builtIn);
        manager = makeManager(settings, std::move(engines));
    }

    // Starts a dictation and runs until the engine's start settled.
    void startDictation()
    {
        // Settled covers failure as well as success, so callers check the outcome themselves.
        // Passing driveUntil lets the pauses between start attempts run on the fake clock.
        EXPECT_TRUE(testing_support::startAndWaitUntilSettled(
            *manager, [this](const std::function<bool()>& settled) { return driveUntil(settled); }));
    }

    void stopDictation()
    {
        manager->stopDictation();
        // Tests read the inserted text right after this, so the manager has to be back at rest
        // first.
        EXPECT_TRUE(driveUntil([&] { return manager->statusText() == "Ready"; }));
    }

    void failEveryStartAttempt(const QString& error)
    {
        // One failure per attempt: with one too few the last attempt would succeed, and one too
        // many would hit the next dictation.
        for (int attempt = 0; attempt < quillorna::AudioCaptureService::startAttempts; ++attempt) {
            hardware.queueStarts({ScriptedStart::failing(error)});
        }
    }

    // Members are destroyed in reverse order, so the manager goes before the recognizer its engine
    // was built on.
    platform::ScriptedSpeechRecognition speech;
    quillorna::AppleSpeechEngine* engine = nullptr;
    std::unique_ptr<quillorna::DictationManager> manager;
};

TEST_F(BuiltInDictationTest, ADictationFromTheMicrophoneDeliversTheRecognizedText)
{
    // Longer than the partial result below, so the inserted text shows that the final one won.
    speech.finalTextOnEndAudio = QStringLiteral("send the report");
    startDictation();
    EXPECT_EQ(manager->statusText(), "Listening (Built-in (PocketSphinx))...");
    ASSERT_TRUE(hardware.lastEngine()->deliverFrames(1024));
    speech.lastSession()->deliverResult("send the", false);
    driveUntil([&] { return manager->currentTranscription() == "send the"; });
    stopDictation();
    EXPECT_EQ(delivery.inserted, QStringList {"send the report"});
    EXPECT_FALSE(hardware.lastEngine()->isRunning());
}

TEST_F(BuiltInDictationTest, AMissingOrRefusingMicrophoneShowsItsErrorAndTheNextDictationWorks)
{
    const QString errors[] = {
        QStringLiteral("No audio input device is available."),
        QStringLiteral("The input device \"USB Microphone\" refused the audio format (48000 Hz, 2 ch, Float32)."),
    };
    // The second round also shows that a failure after a working dictation is reported just the
    // same.
    for (const QString& error : errors) {
        SCOPED_TRACE(error.toStdString());
        failEveryStartAttempt(error);
        startDictation();
        EXPECT_FALSE(manager->isDictating());
        EXPECT_EQ(manager->statusText(), "Error: " + error);
        EXPECT_FALSE(engine->isTranscribing());

        speech.finalTextOnEndAudio = QStringLiteral("it works again");
        startDictation();
        EXPECT_TRUE(manager->isDictating());
        EXPECT_TRUE(hardware.lastEngine()->isRunning());
        stopDictation();
        // Insertions add up over the rounds, so the last one is compared.
        EXPECT_EQ(delivery.inserted.last(), "it works again");
    }
}

TEST_F(BuiltInDictationTest, AMicrophoneThatGoesAwayKeepsTheTextSoFarAndTheNextDictationWorks)
{
    startDictation();
    // No final text is scripted for this dictation, so this partial result is what stopping has to
    // deliver.
    speech.lastSession()->deliverResult("before it went", false);
    // Unplugged: the input has no format until a device is back.
    hardware.nativeFormat = {};
    hardware.lastEngine()->postConfigurationChange();
    ASSERT_TRUE(driveUntil([&] {
        return log.contains("[Quillorna][apple-speech-reconfig] Native format not ready yet, skipping this round");
    }));
    EXPECT_TRUE(manager->isDictating());
    stopDictation();
    EXPECT_EQ(delivery.inserted, QStringList {"before it went"});

    // A device is back, with another format than before, and the new dictation has to start on it.
    hardware.nativeFormat = {44100, 1};
    speech.finalTextOnEndAudio = QStringLiteral("back again");
    startDictation();
    EXPECT_TRUE(hardware.lastEngine()->isRunning());
    stopDictation();
    EXPECT_EQ(delivery.inserted.last(), "back again");
}

}  // namespace
