// Whole dictations with each cloud engine through the real audio layer: speech fed into the
// virtual microphone of a private PulseAudio server, captured, converted and streamed by the
// engine to a local server that recognizes it and answers in the service's protocol, and the
// text delivered by the dictation manager.

#include "RealAudioFixture.h"
#include "RecognizingStreamingServer.h"

#include "engines/DeepgramEngine.h"
#include "engines/ElevenLabsScribeRealtimeEngine.h"
#include "engines/OpenAIRealtimeEngine.h"
#include "engines/OpenAITranslateEngine.h"
#include "pipeline/ApiKeyAccounts.h"
#include "platform/linux/pocketsphinx/PocketSphinxRecognition.h"
#include "platform/scripted/InMemoryKeyStore.h"
#include "support/FakeDictationServices.h"
#include "support/SpeechSamples.h"
#include "support/TaskOutcome.h"

namespace {

using testing_support::PrivatePulseServer;
using testing_support::RealAudioFixture;
using testing_support::RecognizingStreamingServer;
using Protocol = RecognizingStreamingServer::Protocol;

// One engine's service and how a dictation chooses the engine.
struct Case {
    const char* name;
    Protocol protocol;
    quillorna::STTEngineType type;
    // Profiles that translate while the user speaks take the live translation.
    bool translatesLive;
    // Bytes of one second of the audio the service takes.
    qint64 bytesPerSecond;
};

class CloudDictationRealAudioTest : public RealAudioFixture,
                                    protected testing_support::FakeDictationServices,
                                    public ::testing::WithParamInterface<Case>
{
protected:
    CloudDictationRealAudioTest()
        : FakeDictationServices(defaults, platform::Clock::system())
    {
    }

    void TearDown() override
    {
        manager.reset();
        RealAudioFixture::TearDown();
    }

    // A manager whose engines stream to `server`.
    void makeManager(const RecognizingStreamingServer& service)
    {
        quillorna::ServiceEndpoints endpoints;
        endpoints.deepgramStreaming = service.url();
        endpoints.elevenLabsStreaming = service.url();
        QUrl webOrigin = service.url();
        webOrigin.setScheme(QStringLiteral("http"));
        endpoints.openAI = webOrigin;
        quillorna::DictationManager::Engines engines;
        engines.deepgram = std::make_unique<quillorna::DeepgramEngine>(*capture, settings, keys, clock, endpoints);
        engines.elevenLabsScribe
            = std::make_unique<quillorna::ElevenLabsScribeRealtimeEngine>(*capture, settings, keys, clock, endpoints);
        engines.openAIRealtime
            = std::make_unique<quillorna::OpenAIRealtimeEngine>(*capture, settings, keys, clock, endpoints);
        engines.openAITranslate
            = std::make_unique<quillorna::OpenAITranslateEngine>(*capture, settings, keys, clock, endpoints);
        manager = FakeDictationServices::makeManager(settings, std::move(engines));
    }

    void startDictation()
    {
        EXPECT_TRUE(testing_support::startAndWaitUntilSettled(
            *manager, [](const std::function<bool()>& settled) { return waitUntil(settled, 60); }));
    }

    platform::Clock& clock = platform::Clock::system();
    platform::pocketsphinx::PocketSphinxRecognition recognition;
    platform::InMemoryKeyStore keys;
    std::unique_ptr<quillorna::DictationManager> manager;
};

TEST_P(CloudDictationRealAudioTest, ASpokenSentenceReachesTheServiceAndComesBackAsText)
{
    const Case& testCase = GetParam();
    QString error;
    auto speech = testing_support::speechAs16kMono(testing_support::spokenSentence + QStringLiteral("."), &error);
    ASSERT_TRUE(speech) << error.toStdString();
    *speech += testing_support::silence16kMono(1.5);
    ASSERT_TRUE(
        testing_support::awaited(quillorna::DeepgramEngine::saveAPIKey(QStringLiteral("deepgram-key"), keys)).saved);
    ASSERT_TRUE(testing_support::awaited(
        quillorna::ElevenLabsScribeRealtimeEngine::saveAPIKey(QStringLiteral("scribe-key"), keys))
                    .saved);
    keys.plant(quillorna::apiKeys::appService(), quillorna::apiKeys::languageModelAccount("openai"),
        QStringLiteral("openai-key"));
    if (testCase.translatesLive) {
        activeProfile = testing_support::liveTranslationProfile();
    }

    RecognizingStreamingServer service(testCase.protocol, recognition);
    ASSERT_TRUE(service.listen());
    makeManager(service);
    settings.setSelectedEngine(testCase.type);

    server->feed(PrivatePulseServer::microphone, *speech);
    startDictation();
    ASSERT_TRUE(manager->isDictating()) << manager->statusText().toStdString();
    if (testCase.translatesLive) {
        // A translation only ever adds to its live text, so the stand-in passes on the
        // interim texts that extend the last one and holds the revised ones for the end: the
        // whole sentence comes with the stop, while the spoken-language transcript keeps the
        // stop waiting for it.
        EXPECT_TRUE(waitUntilTheSentenceIsHeard([&] { return manager->currentTranscription(); }, 60, 1));
    } else {
        // The live text comes back from the service while the microphone plays.
        EXPECT_TRUE(waitUntilTheSentenceIsHeard([&] { return manager->currentTranscription(); }));
    }
    // A real service has recognized what it received by the time the user stops.
    EXPECT_TRUE(waitUntil([&] { return service.hasRecognizedAllAudio(); }, 120));
    manager->stopDictation();
    ASSERT_TRUE(waitUntil([&] { return !manager->isDictating() && manager->statusText() == "Ready"; }));

    ASSERT_EQ(delivery.inserted.size(), 1);
    const QString delivered = delivery.inserted.takeFirst();
    EXPECT_LE(testing_support::wordErrorRate(testing_support::spokenSentence, delivered), 0.34)
        << delivered.toStdString();
    // About as much audio as was spoken (3 s or more) went over the socket.
    EXPECT_GT(service.audioBytes(), 3 * testCase.bytesPerSecond);
}

INSTANTIATE_TEST_SUITE_P(Engines, CloudDictationRealAudioTest,
    ::testing::Values(Case {"Deepgram", Protocol::deepgram, quillorna::STTEngineType::deepgram, false, 32000},
        Case {"ElevenLabsScribe", Protocol::scribe, quillorna::STTEngineType::elevenLabsScribe, false, 32000},
        Case {"OpenAIRealtime", Protocol::openAIRealtime, quillorna::STTEngineType::openAIRealtime, false, 48000},
        Case {"OpenAITranslate", Protocol::openAITranslate, quillorna::STTEngineType::openAIRealtime, true, 48000}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
