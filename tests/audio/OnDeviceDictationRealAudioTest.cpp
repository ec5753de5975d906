// Whole dictations with the on-device engines through the dictation manager and the real
// audio layer: a tone fed into the virtual microphone of a private PulseAudio server,
// captured and brought to 16 kHz by the engine, and turned into text by a scripted runtime;
// and, with this build's own runtimes, the clear refusal before any recording begins.

#include "RealAudioFixture.h"

#include "engines/ParakeetEngine.h"
#include "engines/ParakeetRealtimeEngine.h"
#include "engines/WhisperEngine.h"
#include "platform/parakeet/ModelHubParakeetRuntime.h"
#include "platform/scripted/ScriptedParakeetRuntime.h"
#include "platform/scripted/ScriptedWhisperRuntime.h"
#include "platform/whisper/ModelHubWhisperRuntime.h"
#include "support/FakeDictationServices.h"

#include <QDir>
#include <QTemporaryDir>

namespace {

using quillorna::STTEngineType;
using testing_support::PrivatePulseServer;
using testing_support::RealAudioFixture;

// A tone fed to the virtual microphone passes through the capture layer and an engine to a
// runtime, and the manager puts the resulting text into delivery.inserted. Each test builds its
// runtime first, then the engines on it, then the manager that owns them, and selects an engine
// before starting. Scripted runtimes answer with fixed text, so the tests judge the audio by the
// sample counts the runtimes log. The last test uses the build's own runtimes and expects every
// start to be refused.
class OnDeviceDictationRealAudioTest : public RealAudioFixture, protected testing_support::FakeDictationServices
{
protected:
    // Base classes are built before this class's own members, so the clock is fetched here
    // directly; the clock member is not bound yet.
    OnDeviceDictationRealAudioTest()
        : FakeDictationServices(defaults, platform::Clock::system())
    {
    }

    void TearDown() override
    {
        // The manager owns engines built on *capture, so it goes before the base fixture tears
        // down.
        manager.reset();
        RealAudioFixture::TearDown();
    }

    // Takes the engines by value because they are held by unique_ptr and can only be moved. The
    // qualified call is needed: this method hides the base's function of the same name.
    void makeManager(quillorna::DictationManager::Engines engines)
    {
        manager = FakeDictationServices::makeManager(settings, std::move(engines));
    }

    // Settled does not mean recording: a refused start settles too, and the last test relies on
    // that. Callers therefore check isDictating() themselves.
    void startDictation()
    {
        EXPECT_TRUE(testing_support::startAndWaitUntilSettled(
            *manager, [](const std::function<bool()>& settled) { return waitUntil(settled, 60); }));
    }

    void stopDictation()
    {
        manager->stopDictation();
        // Waits for both the end of dictation and the "Ready" status, because the tests read
        // delivery.inserted right afterwards without waiting again.
        EXPECT_TRUE(waitUntil([&] { return !manager->isDictating() && manager->statusText() == "Ready"; }));
    }

    platform::Clock& clock = platform::Clock::system();
    // Gives each test an empty model folder of its own, removed when the test ends.
    QTemporaryDir models;
    std::unique_ptr<quillorna::DictationManager> manager;
};

TEST_F(OnDeviceDictationRealAudioTest, WhisperHearsTheMicrophoneAndDeliversTheFinalText)
{
    platform::ScriptedWhisperRuntime runtime(models.path());
    auto recognizer = runtime.recognizer("openai_whisper-base");
    // Previews and the final pass get the same answer, so the text cannot tell them apart; the
    // recorded calls checked at the end can.
    recognizer->fallbackAnswer = {{"hello from the microphone"}};
    quillorna::DictationManager::Engines engines;
    engines.whisper = std::make_unique<quillorna::WhisperEngine>(*capture, settings, runtime, clock);
    makeManager(std::move(engines));
    settings.setSelectedEngine(STTEngineType::whisper);

    // What the tone sounds like does not matter to a scripted answer, only its length: 3 s at 16
    // kHz is 48,000 samples.
    server->feed(PrivatePulseServer::microphone, testing_support::tone16kMono(440, 3.0));
    startDictation();
    ASSERT_TRUE(manager->isDictating()) << manager->statusText().toStdString();
    // A preview comes once more than a second of audio is in.
    ASSERT_TRUE(waitUntil([&] { return manager->currentTranscription() == "hello from the microphone"; }));
    // The preview arrives while the tone is still playing. Stopping at that point could leave the
    // final pass with too little audio for the count below.
    ASSERT_TRUE(waitUntil([&] { return server->isFeedDone(); }));
    stopDictation();

    ASSERT_EQ(delivery.inserted, QStringList {"hello from the microphone"});
    // Must be an assertion, since front() and back() on an empty list are undefined.
    ASSERT_FALSE(recognizer->calls.empty());
    // The first call is the preview, which needs more than one second of audio, hence more than
    // 16,000 samples. The last call must cover at least 32,000 of the 48,000 fed, which leaves a
    // second of slack at the edges of the recording.
    EXPECT_GT(recognizer->calls.front().sampleCount, 16'000u);
    EXPECT_GE(recognizer->calls.back().sampleCount, 2 * 16'000u) << "the microphone's audio at 16 kHz";
    // The recording stream may close a little after the status returns to "Ready", so this polls
    // instead of checking once.
    EXPECT_TRUE(waitUntil([&] { return !server->hasRecordingStream(); }));
}

TEST_F(OnDeviceDictationRealAudioTest, ParakeetTdtHearsTheMicrophoneAndDeliversTheFinalText)
{
    platform::ScriptedParakeetRuntime runtime(models.path());
    runtime.fallbackText = "hello from parakeet";
    quillorna::DictationManager::Engines engines;
    engines.parakeet = std::make_unique<quillorna::ParakeetEngine>(*capture, settings, runtime, clock);
    makeManager(std::move(engines));
    settings.setSelectedEngine(STTEngineType::parakeet);

    server->feed(PrivatePulseServer::microphone, testing_support::tone16kMono(440, 3.0));
    startDictation();
    ASSERT_TRUE(manager->isDictating()) << manager->statusText().toStdString();
    ASSERT_TRUE(waitUntil([&] { return manager->currentTranscription() == "hello from parakeet"; }));
    ASSERT_TRUE(waitUntil([&] { return server->isFeedDone(); }));
    stopDictation();

    ASSERT_EQ(delivery.inserted, QStringList {"hello from parakeet"});
    // The log holds one string per call, with the name first and the sample count second. From
    // "transcribe 48000", section(' ', 1, 1) takes "48000"; text that is not a number would
    // convert to 0 and fail the check.
    const QString finalCall = runtime.calls.back();
    ASSERT_TRUE(finalCall.startsWith("transcribe ")) << finalCall.toStdString();
    EXPECT_GE(finalCall.section(' ', 1, 1).toInt(), 2 * 16'000) << "the microphone's audio at 16 kHz";
    EXPECT_TRUE(waitUntil([&] { return !server->hasRecordingStream(); }));
}

TEST_F(OnDeviceDictationRealAudioTest, ParakeetLiveStreamsTheMicrophoneAndDeliversTheFinishedText)
{
    platform::ScriptedParakeetRuntime runtime(models.path());
    // The finishing text differs from both partials, so the delivered text can only match if it
    // came from the finish step and not from the last live text.
    runtime.partials = {"hello", "hello from"};
    runtime.finishText = "hello from parakeet live";
    quillorna::DictationManager::Engines engines;
    engines.parakeetRealtime = std::make_unique<quillorna::ParakeetRealtimeEngine>(*capture, settings, runtime, clock);
    makeManager(std::move(engines));
    settings.setSelectedEngine(STTEngineType::parakeetRealtime);

    // Adds up the samples of the "process" calls and skips the others, so "process 2560" logged
    // twice gives 5120. It recounts on each poll because the log grows during dictation. The wait
    // below needs 5 * 8192 - 2560 = 38,400 samples, which is 2.4 s of the 3 s tone.
    const auto fed = [&] {
        int samples = 0;
        for (const QString& call : runtime.calls) {
            if (call.startsWith("process ")) {
                samples += call.section(' ', 1, 1).toInt();
            }
        }
        return samples;
    };
    server->feed(PrivatePulseServer::microphone, testing_support::tone16kMono(440, 3.0));
    startDictation();
    ASSERT_TRUE(manager->isDictating()) << manager->statusText().toStdString();
    ASSERT_TRUE(waitUntil([&] { return manager->currentTranscription() == "hello from"; }));
    // Five of the six whole tap buffers of three seconds at 16 kHz, fed in chunks.
    ASSERT_TRUE(waitUntil([&] { return fed() >= 5 * 8192 - 2560; })) << fed();
    stopDictation();

    ASSERT_EQ(delivery.inserted, QStringList {"hello from parakeet live"});
    // The order matters: the stream is finished to get its text and only then reset, with no call
    // after that.
    EXPECT_EQ(runtime.calls.back(), "reset");
    EXPECT_EQ(runtime.calls[runtime.calls.size() - 2], "finish");
    EXPECT_TRUE(waitUntil([&] { return !server->hasRecordingStream(); }));
}

TEST_F(OnDeviceDictationRealAudioTest, WithThisBuildsRuntimesTheStartFailsClearlyAndNothingRecords)
{
    // The folders made below are empty but carry the names of model parts, so the models look
    // present. The refusal then has to come from the runtimes themselves, not from a missing
    // download.
    const platform::ModelHubLocation nowhere {QUrl("http://127.0.0.1:9"), "never/asked"};
    platform::ModelHubWhisperRuntime whisper(nowhere, models.path());
    ASSERT_TRUE(QDir().mkpath(whisper.modelFolder("openai_whisper-base") + "/MelSpectrogram.mlmodelc"));
    platform::ModelHubParakeetRuntime parakeet(nowhere, models.path());
    ASSERT_TRUE(QDir().mkpath(parakeet.tdtModelFolder(platform::ParakeetTdtVersion::v3) + "/Encoder.mlmodelc"));
    for (const QString& component : platform::ParakeetRuntime::streamingPresenceComponents()) {
        ASSERT_TRUE(
            QDir().mkpath(parakeet.streamingModelFolder(platform::ParakeetStreamingChunk::ms160) + "/" + component));
    }
    quillorna::DictationManager::Engines engines;
    engines.whisper = std::make_unique<quillorna::WhisperEngine>(*capture, settings, whisper, clock);
    engines.parakeet = std::make_unique<quillorna::ParakeetEngine>(*capture, settings, parakeet, clock);
    // Both Parakeet engines share one runtime object.
    engines.parakeetRealtime = std::make_unique<quillorna::ParakeetRealtimeEngine>(*capture, settings, parakeet, clock);
    makeManager(std::move(engines));

    // Only the start of each status is compared, so the message may go on after it.
    const std::pair<STTEngineType, QString> cases[] = {
        {STTEngineType::whisper, "Error: Whisper transcription does not run on Linux in this build"},
        {STTEngineType::parakeet, "Error: Parakeet transcription does not run on Linux in this build"},
        {STTEngineType::parakeetRealtime, "Error: Parakeet transcription does not run on Linux in this build"},
    };
    // One manager serves all three rounds, so a refused start must leave it able to try the next
    // engine.
    for (const auto& [type, status] : cases) {
        SCOPED_TRACE(status.toStdString());
        settings.setSelectedEngine(type);
        startDictation();
        EXPECT_FALSE(manager->isDictating());
        EXPECT_TRUE(manager->statusText().startsWith(status)) << manager->statusText().toStdString();
        // Checked at once, without polling: a refused start must not leave a stream open even
        // briefly.
        EXPECT_FALSE(server->hasRecordingStream());
    }
    // Looks back over all three rounds: an error belongs in the status and is never delivered as
    // text.
    EXPECT_TRUE(delivery.inserted.isEmpty());
}

}  // namespace
