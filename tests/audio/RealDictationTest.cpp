// Whole dictations through the real capture layer and the built-in recognizer: speech fed
// into a virtual microphone of a private PulseAudio server, the dictation manager started
// and stopped, and the text delivered to a fake target application.

#include "RealAudioFixture.h"

#include "pipeline/AppleSpeechEngine.h"
#include "platform/linux/pocketsphinx/PocketSphinxRecognition.h"
#include "support/FakeDictationServices.h"
#include "support/SpeechSamples.h"

namespace {

using testing_support::PrivatePulseServer;
using testing_support::RealAudioFixture;

class RealDictationTest : public RealAudioFixture, protected testing_support::FakeDictationServices
{
protected:
    // Bases are built in the order they are listed, so `defaults` from RealAudioFixture exists
    // before FakeDictationServices receives it. The member `clock` is not initialized yet at this
    // point, which is why the system clock is named directly.
    RealDictationTest()
        : FakeDictationServices(defaults, platform::Clock::system())
    {
    }

    void SetUp() override
    {
        RealAudioFixture::SetUp();
        // A failed ASSERT in the base SetUp() only returns from that function. Without this check
        // a server that did not start would leave `capture` null, and it is dereferenced below.
        if (HasFatalFailure()) {
            return;
        }
        // The default recognizer follows the default locale, so this comes before the engine is
        // made. The locale is global to the process; TearDown() puts the C locale back for the
        // tests that follow.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        quillorna::DictationManager::Engines engines;
        auto builtIn = std::make_unique<quillorna::AppleSpeechEngine>(*capture, recognition, clock);
        // Taken before the move, which empties `builtIn`. The pointer does not own the engine and
        // must not be used once the manager is gone.
        engine = builtIn.get();
        engines.appleSpeech = std::move(builtIn);
        manager = makeManager(settings, std::move(engines));
    }

    void TearDown() override
    {
        // The manager goes first: its engine holds a reference to the capture service, which the
        // base TearDown() destroys. After a SetUp() that returned early the manager is null and
        // the reset does nothing.
        manager.reset();
        QLocale::setDefault(QLocale::c());
        RealAudioFixture::TearDown();
    }

    // Starts a dictation and waits until the engine's start settled (listening or failed).
    void startDictation()
    {
        // Settling covers failure too, so callers check isDictating() afterwards.
        EXPECT_TRUE(testing_support::startAndWaitUntilSettled(
            *manager, [](const std::function<bool()>& settled) { return waitUntil(settled, 60); }));
    }

    // Stops and waits until the stop sequence ended.
    void stopDictation()
    {
        manager->stopDictation();
        // Waiting for "Ready" as well lets the tests read the delivered text right after this
        // returns.
        EXPECT_TRUE(waitUntil([&] { return !manager->isDictating() && manager->statusText() == "Ready"; }));
    }

    std::optional<QByteArray> spokenSentence()
    {
        QString error;
        auto speech = testing_support::speechAs16kMono(testing_support::spokenSentence + QStringLiteral("."), &error);
        if (!speech) {
            // The ASSERT macros need a function returning void, so the failure is added by hand
            // and callers assert on the empty optional.
            ADD_FAILURE() << "cannot make the speech sample: " << error.toStdString();
            return std::nullopt;
        }
        // Silence after the sentence lets the recognizer close the utterance.
        return *speech + testing_support::silence16kMono(1.5);
    }

    platform::Clock& clock = platform::Clock::system();
    platform::pocketsphinx::PocketSphinxRecognition recognition;
    quillorna::AppleSpeechEngine* engine = nullptr;
    std::unique_ptr<quillorna::DictationManager> manager;
};

TEST_F(RealDictationTest, ASpokenSentenceIsDeliveredAsText)
{
    const auto speech = spokenSentence();
    ASSERT_TRUE(speech);
    server->feed(PrivatePulseServer::microphone, *speech);
    startDictation();
    ASSERT_TRUE(manager->isDictating()) << manager->statusText().toStdString();
    EXPECT_EQ(manager->statusText(), "Listening (Built-in (PocketSphinx))...");

    // Live text arrives while the audio plays; the microphone has said it all once the
    // writer is done and most of the words are on screen.
    QStringList liveTexts;
    auto subscription = manager->observeCurrentTranscription([&](const QString& text) {
        if (!text.isEmpty()) {
            liveTexts.append(text);
        }
    });
    // Only an expectation, so the dictation is still stopped when the wait runs out.
    EXPECT_TRUE(waitUntilTheSentenceIsHeard([&] { return manager->currentTranscription(); }));
    stopDictation();

    ASSERT_EQ(delivery.inserted.size(), 1) << liveTexts.join(" | ").toStdString();
    const QString delivered = delivery.inserted.first();
    // Allows about one wrong word in three, looser than the 0.25 asked of the recognizer when it
    // is fed directly. Of nine words, three wrong (0.333) would pass and four (0.444) would not.
    EXPECT_LE(testing_support::wordErrorRate(testing_support::spokenSentence, delivered), 0.34)
        << delivered.toStdString();
    EXPECT_FALSE(liveTexts.isEmpty());
    EXPECT_FALSE(engine->isCapturing());
}

class RealDictationWithoutMicrophoneTest : public RealDictationTest
{
protected:
    // Read in SetUp(), not in a constructor, so the virtual call reaches this override.
    bool startsWithMicrophone() const override { return false; }
};

TEST_F(RealDictationWithoutMicrophoneTest, TheStartFailsWithAClearErrorAndWorksOnceAMicrophoneIsThere)
{
    EXPECT_TRUE(capture->inputDevices().isEmpty());
    startDictation();
    EXPECT_FALSE(manager->isDictating());
    EXPECT_EQ(manager->statusText(), "Error: No audio input device is available.");
    // One log line per attempt: the error is shown only after five tries.
    EXPECT_EQ(log.linesStartingWith("[Quillorna] Audio engine start attempt").size(), 5);

    ASSERT_TRUE(server->addMicrophone(PrivatePulseServer::microphone, true)) << server->errorText().toStdString();
    // The new device becomes known through the event loop; starting before it is listed could fail
    // like the first time.
    ASSERT_TRUE(waitUntil([&] { return !capture->inputDevices().isEmpty(); }));
    const auto speech = spokenSentence();
    ASSERT_TRUE(speech);
    server->feed(PrivatePulseServer::microphone, *speech);
    startDictation();
    ASSERT_TRUE(manager->isDictating()) << manager->statusText().toStdString();
    EXPECT_TRUE(waitUntilTheSentenceIsHeard([&] { return manager->currentTranscription(); }));
    stopDictation();
    // One delivery in total, so the failed start inserted nothing.
    ASSERT_EQ(delivery.inserted.size(), 1);
    EXPECT_LE(testing_support::wordErrorRate(testing_support::spokenSentence, delivery.inserted.first()), 0.34);
}

TEST_F(RealDictationTest, AMicrophoneUnpluggedMidDictationEndsCleanlyAndTheNextDictationWorks)
{
    const auto speech = spokenSentence();
    ASSERT_TRUE(speech);
    server->feed(PrivatePulseServer::microphone, *speech);
    startDictation();
    ASSERT_TRUE(manager->isDictating());
    // Three words on screen before the unplugging are the minimum that the delivered text must
    // still hold below.
    waitUntil([&] { return wordCount(manager->currentTranscription()) >= 3; });

    ASSERT_TRUE(server->removeMicrophones()) << server->errorText().toStdString();
    ASSERT_TRUE(waitUntil([&] {
        return log.contains("[Quillorna][apple-speech-reconfig] Native format not ready yet, skipping this round");
    }));
    // Losing the microphone does not end the dictation by itself; it goes on until it is stopped.
    EXPECT_TRUE(manager->isDictating());
    stopDictation();
    // What was heard before the microphone went away is not lost.
    ASSERT_EQ(delivery.inserted.size(), 1);
    EXPECT_GE(wordCount(delivery.inserted.first()), 3);

    ASSERT_TRUE(server->addMicrophone(PrivatePulseServer::microphone, true));
    ASSERT_TRUE(waitUntil([&] { return !capture->inputDevices().isEmpty(); }));
    server->feed(PrivatePulseServer::microphone, *speech);
    startDictation();
    ASSERT_TRUE(manager->isDictating()) << manager->statusText().toStdString();
    EXPECT_TRUE(waitUntilTheSentenceIsHeard([&] { return manager->currentTranscription(); }));
    stopDictation();
    // Deliveries add up over the test: the first is the interrupted dictation, the last the
    // complete one, and only the latter is held to the error rate.
    ASSERT_EQ(delivery.inserted.size(), 2);
    EXPECT_LE(testing_support::wordErrorRate(testing_support::spokenSentence, delivery.inserted.last()), 0.34);
}

}  // namespace
