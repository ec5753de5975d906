/*
 * Runs the Deepgram engine against a local WebSocket server, scripted audio hardware and a fake
 * clock, from building the listen URL to the last text. Typically start() opens a session,
 * connection() gives the server's end of it, texts sent there turn up in reported, and stop()
 * sends CloseStream. The stop then ends on a speech-final result, an utterance end or a closed
 * connection, and otherwise after three seconds of fake time. A handler that is to answer the stop
 * must therefore be installed before the stop begins, and a timeout passes only when the test
 * moves the clock.
 */
#include "CloudEngineFixture.h"

#include "engines/DeepgramEngine.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

namespace {

using namespace std::chrono_literals;
using quillorna::DeepgramEngine;
using quillorna::DeepgramModel;
using testing_support::CloudEngineFixture;
using testing_support::deepgramResultsObject;
using testing_support::jsonText;
using testing_support::LocalWebSocketServer;
using testing_support::meanSample;

// Compared as exact text, so a different key order or spacing in the engine's message would leave
// the tests' stops unanswered.
const QString closeStream = QStringLiteral("{\"type\":\"CloseStream\"}");

// The two flags act separately: isFinal makes the text permanent, and speechFinal along with it
// marks the end of speech that a waiting stop accepts. With the defaults the result is an interim,
// which the next one replaces.
QString results(const QString& transcript, bool isFinal = false, bool speechFinal = false)
{
    return jsonText(deepgramResultsObject(transcript, isFinal, speechFinal));
}

// Carries no transcript, so it can end a stop's wait without changing the text returned.
const QString utteranceEnd = QStringLiteral("{\"type\":\"UtteranceEnd\",\"last_word_end\":2.1}");

class DeepgramEngineTest : public CloudEngineFixture<DeepgramEngine>
{
protected:
    // The server answers the stop's CloseStream with `answer` (nothing when empty).
    void answerCloseStreamWith(const QString& answer)
    {
        // The answer is captured by value because the handler outlives this call; it stays
        // installed until a test replaces or removes it.
        server.onMessage
            = [answer](LocalWebSocketServer::Connection& connection, const LocalWebSocketServer::Message& message) {
                  if (!message.isBinary && message.text() == closeStream && !answer.isEmpty()) {
                      connection.sendText(answer);
                  }
              };
    }
};

TEST_F(DeepgramEngineTest, TheListenUrlCarriesTheModelAndTheLanguageOfTheHint)
{
    struct Case {
        DeepgramModel model;
        std::optional<QString> hint;
        QString language;
    };
    // A missing or blank hint, or "auto" in any case, falls back to the model's default: "multi"
    // for nova3 and "en" for nova2. Otherwise the part before the first hyphen or underscore is
    // trimmed, lowercased and cut to two characters. So " FR " gives "fr", "yue" gives "yu", and
    // "-en" has nothing before its hyphen and gives an empty language.
    const Case cases[] = {
        {DeepgramModel::nova3, std::nullopt, "multi"},
        {DeepgramModel::nova3, "", "multi"},
        {DeepgramModel::nova3, " \n", "multi"},
        {DeepgramModel::nova3, "AUTO", "multi"},
        {DeepgramModel::nova2, std::nullopt, "en"},
        {DeepgramModel::nova2, "Auto", "en"},
        {DeepgramModel::nova3, "de-DE", "de"},
        {DeepgramModel::nova3, " FR ", "fr"},
        {DeepgramModel::nova3, "pt_BR", "pt"},
        {DeepgramModel::nova3, "zh-Hant-TW", "zh"},
        {DeepgramModel::nova3, "yue", "yu"},
        {DeepgramModel::nova3, "x", "x"},
        {DeepgramModel::nova3, "-en", ""},
        // Nothing in a hint can add a query item of its own.
        {DeepgramModel::nova3, "e&-x", "e%26"},
    };
    const QUrl endpoint("wss://api.example.test");
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.hint.value_or("<none>").toStdString());
        const QUrl url = DeepgramEngine::listenURL(endpoint, testCase.model, testCase.hint);
        ASSERT_TRUE(url.isValid());
        EXPECT_EQ(url.toString(QUrl::RemoveQuery), "wss://api.example.test/v1/listen");
        // Comparing the encoded query pins the order of the items as well as their escaping. Both
        // placeholders are filled in one pass, so the "%26" of an escaped language is not taken
        // for a placeholder itself.
        EXPECT_EQ(url.query(QUrl::FullyEncoded),
            QStringLiteral("model=%1&language=%2&punctuate=true&interim_results=true&utterance_end_ms=1200"
                           "&vad_events=true&encoding=linear16&sample_rate=16000&channels=1")
                .arg(testCase.model == DeepgramModel::nova3 ? "nova-3" : "nova-2", testCase.language));
    }
}

TEST_F(DeepgramEngineTest, TheMicrophoneStreamsAsBinary16kFramesWithTheKeyInTheHandshake)
{
    // The model and the hint go into the URL when the connection is made, so both have to be set
    // before the start.
    settings.setSelectedDeepgramModel(DeepgramModel::nova2);
    engine->inputLanguageHint = QStringLiteral("de-DE");
    ASSERT_EQ(start(), std::nullopt);
    auto& session = connection();
    EXPECT_EQ(session.url.path(), "/v1/listen");
    EXPECT_EQ(QUrlQuery(session.url).queryItemValue("model"), "nova-2");
    EXPECT_EQ(QUrlQuery(session.url).queryItemValue("language"), "de");
    EXPECT_EQ(session.headers.value("authorization"), "Token test-key");
    // At the hardware's 48000 Hz, 4800 frames are 100 ms of sound.
    EXPECT_EQ(audio()->tapBufferFrames(), 4800);
    EXPECT_TRUE(engine->isCapturing());

    // Ten buffers of 100 ms make one second, and each is expected to leave as one message.
    speak(10);
    ASSERT_TRUE(waitUntil([&] { return session.binaryCount() == 10; }));
    qsizetype total = 0;
    for (const auto& message : session.messages) {
        ASSERT_TRUE(message.isBinary);
        // Whole 16-bit samples, about 100 ms each (the resampler hands its output on in
        // blocks of its own).
        EXPECT_EQ(message.payload.size() % 2, 0);
        // 100 ms at 16 kHz is 1600 samples, or 3200 bytes. The lower bound leaves room for blocks
        // that the resampler splits unevenly.
        EXPECT_GT(message.payload.size(), 2000);
        total += message.payload.size();
    }
    // One second of 16 kHz mono 16-bit is 32000 bytes, less what the filter still holds.
    EXPECT_GT(total, 31000);
    EXPECT_LE(total, 32000);
    // The tone's level survives the conversion (0.1 of full scale).
    EXPECT_NEAR(meanSample(session.messages.back().payload), 3277, 60);

    answerCloseStreamWith(utteranceEnd);
    // No transcript ever came, so the result is nothing rather than an empty string.
    EXPECT_EQ(stop(), std::nullopt);
    // The server learns of the close only after the stop has returned, so its side needs a wait.
    ASSERT_TRUE(waitUntil([&] { return session.isDisconnected; }));
    EXPECT_EQ(session.closeCode, 1000);
    EXPECT_FALSE(audio()->isRunning());
    EXPECT_FALSE(audio()->hasTap());
    EXPECT_EQ(audio()->observerCount(), 0);
}

TEST_F(DeepgramEngineTest, AudioCapturedBeforeTheSocketOpensGoesOutInOrderAndCloseStreamAfterIt)
{
    // With the handshake held the socket cannot open, so the engine has to keep the captured
    // buffers itself.
    server.holdHandshakes();
    ASSERT_EQ(start(), std::nullopt);
    // Each buffer is louder than the one before, which makes the order of sending visible in the
    // mean of each message.
    for (float level : {0.1f, 0.2f, 0.3f, 0.4f, 0.5f}) {
        speak(1, level);
    }
    answerCloseStreamWith(utteranceEnd);
    // Launched without waiting for its end: it cannot finish until the handshake is released, and
    // this test still has to do that.
    const auto stopped = launchStop();
    ASSERT_TRUE(waitUntil([&] { return server.heldHandshakeCount() == 1; }));
    server.releaseHandshakes();

    ASSERT_TRUE(waitUntil([&] { return stopped->finished; }));
    auto& session = connection();
    // Five audio messages and one CloseStream. An early CloseStream would take the place of one of
    // the binary frames checked below.
    ASSERT_EQ(session.messages.size(), 6u);
    for (size_t index = 1; index < 5; ++index) {
        EXPECT_TRUE(session.messages[index].isBinary);
        EXPECT_GT(meanSample(session.messages[index].payload), meanSample(session.messages[index - 1].payload));
    }
    EXPECT_FALSE(session.messages.back().isBinary);
    EXPECT_EQ(session.messages.back().text(), closeStream);
    // The clock was never moved, so the stop ended on the utterance end and not on its timeout.
    EXPECT_EQ(fakeSeconds(), 0);
}

TEST_F(DeepgramEngineTest, EveryFinishedSegmentIsKeptAndInterimTextIsShownAfterIt)
{
    ASSERT_EQ(start(), std::nullopt);
    auto& session = connection();
    QJsonObject quotedFlag = deepgramResultsObject("x", false, false);
    // A flag of the wrong JSON type must not cost the message its text: "x" is still shown, as an
    // interim.
    quotedFlag["speech_final"] = "true";
    QJsonObject noChannel = deepgramResultsObject("lost", true, true);
    // Without a channel, or with an empty list of alternatives as below, there is no transcript to
    // read. Although both messages are flagged as final, neither may report or alter anything.
    noChannel.remove("channel");
    QJsonObject noAlternatives = deepgramResultsObject("lost", true, true);
    noAlternatives["channel"] = QJsonObject {{"alternatives", QJsonArray {}}};
    // Four of these eleven messages lead to a report: "hello", " hello there ", "general" and "x".
    // The blank final one gives none, although it ends an utterance.
    for (const QString& text : {
             QStringLiteral("not json"),
             QStringLiteral("[1, 2]"),
             QStringLiteral("{\"type\": 5}"),
             QStringLiteral("{\"type\":\"Metadata\",\"request_id\":\"r\"}"),
             results("hello"),
             // A segment the service finalized before the end of the utterance.
             results(" hello there ", true, false),
             results("  ", true, true),
             results("general"),
             QString::fromUtf8(QJsonDocument(quotedFlag).toJson()),
             QString::fromUtf8(QJsonDocument(noChannel).toJson()),
             QString::fromUtf8(QJsonDocument(noAlternatives).toJson()),
         }) {
        session.sendText(text);
    }
    // JSON in a binary frame counts as a message too.
    session.sendBinary(results("kenobi", true, true).toUtf8());
    // Four reports come from the texts and the fifth from the binary frame. Final text is trimmed
    // and kept, so "general" appears as "hello there general"; "x" then takes its place, and
    // "kenobi" is appended to the kept "hello there" because interims are never stored.
    ASSERT_TRUE(waitForReports(5));
    EXPECT_EQ(reported,
        (std::vector<Reported> {{"hello", false}, {"hello there", true}, {"hello there general", false},
            {"hello there x", false}, {"hello there kenobi", true}}));

    answerCloseStreamWith(utteranceEnd);
    EXPECT_EQ(stop(), "hello there kenobi");
}

TEST_F(DeepgramEngineTest, TheStopEndsOnTheServicesLastAnswerAfterTheLastAudio)
{
    struct Case {
        const char* name;
        QString answer;
        bool serverCloses;
        std::optional<QString> returned;
    };
    // In the first row the answer brings text of its own, which is added to "earlier" before the
    // stop returns. The other two only end the wait.
    const Case cases[] = {
        {"a final result", results("last words", true, true), false, QStringLiteral("earlier last words")},
        {"an utterance end", utteranceEnd, false, QStringLiteral("earlier")},
        {"the connection closed", {}, true, QStringLiteral("earlier")},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        ASSERT_EQ(start(), std::nullopt);
        auto& session = connection();
        session.sendText(results("earlier", true, true));
        // Reports from earlier rows are still in the list, so the target counts one more than it
        // holds now.
        ASSERT_TRUE(waitForReports(reported.size() + 1));
        speak(3);
        server.onMessage
            = [&](LocalWebSocketServer::Connection& current, const LocalWebSocketServer::Message& message) {
                  if (message.isBinary || message.text() != closeStream) {
                      return;
                  }
                  if (testCase.serverCloses) {
                      current.close(1000);
                  } else {
                      current.sendText(testCase.answer);
                  }
              };
        const double stopBegan = fakeSeconds();
        EXPECT_EQ(stop(), testCase.returned);
        // Each of the three answers must end the wait at once, without using any of the three
        // seconds.
        EXPECT_EQ(fakeSeconds(), stopBegan);
        EXPECT_EQ(session.binaryCount(), 3);
        // CloseStream is the one text message of the session. Together with the three binary
        // frames it shows that nothing else was sent.
        EXPECT_EQ(session.texts(), std::vector<QString> {closeStream});
        ASSERT_TRUE(waitUntil([&] { return session.isDisconnected; }));
        EXPECT_EQ(session.closeCode, 1000);
        // A close that arrives during the stop is its normal end, so it is not reported as the
        // service ending the session.
        EXPECT_TRUE(endReasons.isEmpty());
        // The handler refers to variables of this pass of the loop, so it is removed before they
        // go away.
        server.onMessage = nullptr;
    }
}

TEST_F(DeepgramEngineTest, WithoutAnAnswerTheStopWaitsThreeSecondsAndReturnsOnlyFinalText)
{
    struct Case {
        const char* name;
        std::vector<QString> beforeStop;
        // Counted apart from the texts because not every text leads to a report: in the second row
        // three texts give two, as an utterance end reports nothing.
        size_t reportsBeforeStop;
        std::vector<QString> afterCloseStream;
        std::optional<QString> returned;
    };
    const Case cases[] = {
        {"nothing said", {}, 0, {}, std::nullopt},
        // An utterance end or a final result while capture still ran answers no stop.
        {"final text and an interim", {results("kept", true, true), utteranceEnd, results("dropped")}, 2, {},
            QStringLiteral("kept")},
        // A finished segment that is not the end of speech does not end the wait.
        {"a late segment", {}, 0, {results("late", true, false)}, QStringLiteral("late")},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        Connection* const heard = startAndHear(testCase.beforeStop, testCase.reportsBeforeStop);
        ASSERT_NE(heard, nullptr);
        auto& session = *heard;
        server.onMessage
            = [&](LocalWebSocketServer::Connection& current, const LocalWebSocketServer::Message& message) {
                  if (!message.isBinary && message.text() == closeStream) {
                      for (const QString& text : testCase.afterCloseStream) {
                          current.sendText(text);
                      }
                  }
              };
        const double stopBegan = fakeSeconds();
        const auto stopped = launchStop();
        // Once CloseStream has reached the server, the stop is in its wait. Moving the clock
        // sooner could use up time before the wait had begun.
        ASSERT_TRUE(waitUntil([&] { return !session.texts().empty(); }));
        // The late segment has to be taken in before the clock moves, or the timeout could
        // overtake it.
        ASSERT_TRUE(waitForReports(testCase.reportsBeforeStop + testCase.afterCloseStream.size()));
        // 2900 ms and then 100 ms close in on the limit of 3 s from both sides. The settling in
        // between gives a stop that ends too soon the chance to show it.
        clock.advance(2900ms);
        settle();
        EXPECT_FALSE(stopped->finished);
        clock.advance(100ms);
        ASSERT_TRUE(waitUntil([&] { return stopped->finished; }));
        // An interim is dropped here: "kept" comes back without "dropped". That differs from a
        // session the service ended, where the text shown is returned with it.
        EXPECT_EQ(stopped->text, testCase.returned);
        EXPECT_NEAR(fakeSeconds() - stopBegan, 3.0, 1e-9);
        server.onMessage = nullptr;
    }
}

}  // namespace

namespace {

TEST_F(DeepgramEngineTest, ARefusedKeyEndsTheDictationWithTheHttpStatusWhenEverItArrives)
{
    const QString reason = QStringLiteral("Deepgram refused the connection (HTTP 401 Unauthorized).");
    server.refuseHandshakes(401, "Unauthorized");

    // The refusal comes while the microphone is still starting: the start fails with it.
    auto hold = std::make_shared<platform::StartHold>();
    // Holding the microphone's start makes the order certain: the refusal is in before the start
    // can succeed.
    hardware.queueStarts({platform::ScriptedStart::held(hold)});
    const auto started = launchStart();
    ASSERT_TRUE(waitUntil([&] { return !endReasons.isEmpty(); }));
    hold->release();
    ASSERT_TRUE(waitUntil([&] { return started->finished; }));
    // The caller gets the same sentence that was reported as the end of the session, not a message
    // about the microphone.
    EXPECT_EQ(started->failure, reason);
    EXPECT_FALSE(engine->isTranscribing());
    EXPECT_FALSE(engine->hasConnection());
    EXPECT_FALSE(audio()->isRunning());
    EXPECT_EQ(stop(), std::nullopt);

    // The refusal comes after the start returned: the session ends with it.
    endReasons.clear();
    // The reverse order: the held handshake lets the start return first. Once released it is
    // refused as before, since the 401 set above still applies.
    server.holdHandshakes();
    ASSERT_EQ(start(), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return server.heldHandshakeCount() == 1; }));
    server.releaseHandshakes();
    ASSERT_TRUE(waitUntil([&] { return !endReasons.isEmpty(); }));
    EXPECT_EQ(endReasons, QStringList {reason});
    EXPECT_FALSE(audio()->isRunning());
    EXPECT_EQ(stop(), std::nullopt);
    // A refused handshake never becomes a connection on the server, in either half of the test.
    EXPECT_TRUE(server.connections().empty());
}

TEST_F(DeepgramEngineTest, AServiceThatNeverAnswersTheHandshakeEndsTheSessionAfterAMinute)
{
    server.holdHandshakes();
    ASSERT_EQ(start(), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return server.heldHandshakeCount() == 1; }));
    // Leaves audio queued for a socket that never opens; the last check needs something that could
    // wrongly go out.
    speak(5);
    // 59 s must change nothing and one more second must end the session, which places the limit at
    // 60 s.
    clock.advance(59s);
    settle();
    EXPECT_TRUE(endReasons.isEmpty());
    EXPECT_TRUE(audio()->isRunning());
    clock.advance(1s);
    ASSERT_TRUE(waitUntil([&] { return !endReasons.isEmpty(); }));
    EXPECT_EQ(endReasons, QStringList {"Deepgram did not answer the connection within 60 seconds."});
    EXPECT_FALSE(audio()->isRunning());
    EXPECT_EQ(stop(), std::nullopt);
    // What waited for the handshake never goes out.
    server.releaseHandshakes();
    settle();
    // Depending on how far the released handshake gets, the server may or may not have a
    // connection; if it has one, no message may have arrived on it.
    EXPECT_TRUE(server.connections().empty() || server.connections().front()->messages.empty());
}

TEST_F(DeepgramEngineTest, AStartThatFailsAfterConnectingClosesTheSocketAndLeavesNothingRunning)
{
    // The helper asserts for itself, and without this wrapper the test would carry on after a
    // fatal failure inside it.
    ASSERT_NO_FATAL_FAILURE(failTheCaptureStartAfterConnecting());
    // A device that shows up later does not bring the failed capture back.
    audio()->postConfigurationChange();
    settle();
    // The five calls were made while the start was failing. The device change must not add a
    // sixth.
    EXPECT_EQ(audio()->startCalls, 5);
    EXPECT_TRUE(reported.empty());
    EXPECT_EQ(stop(), std::nullopt);
}

TEST_F(DeepgramEngineTest, AnAudioEngineExceptionRebuildsTheCaptureOnTheSameConnection)
{
    ASSERT_EQ(start(), std::nullopt);
    auto& session = connection();
    // Kept because audio() returns the replacement once the capture has been rebuilt.
    const auto firstAudio = audio();
    // Raised at the next tap installation, which the configuration change below sets off. The
    // engine answers by building a new audio engine instead of reusing this one.
    hardware.raiseOnNextTapInstall = QStringLiteral("com.apple.coreaudio.avfaudio");
    firstAudio->postConfigurationChange();
    ASSERT_TRUE(waitUntil([&] { return log.contains("[Quillorna][deepgram] restartCapture exit"); }));
    EXPECT_EQ(log.linesStartingWith("[Quillorna][deepgram] restartCapture"),
        (QStringList {"[Quillorna][deepgram] restartCapture enter", "[Quillorna][deepgram] restartCapture exit"}));
    ASSERT_NE(audio(), firstAudio);
    EXPECT_TRUE(audio()->isRunning());
    EXPECT_FALSE(firstAudio->isRunning());
    speak(2);
    // The frames arrive on the session opened before the exception, so the rebuild did not
    // reconnect.
    ASSERT_TRUE(waitUntil([&] { return session.binaryCount() == 2; }));

    answerCloseStreamWith(utteranceEnd);
    stop();
    settle();
    log.clear();
    // After a stop the restart must log that it was asked and then give up, without touching the
    // microphone.
    QCoro::waitFor(engine->restartCapture());
    EXPECT_EQ(log.linesStartingWith("[Quillorna][deepgram] restartCapture"),
        (QStringList {"[Quillorna][deepgram] restartCapture enter",
            "[Quillorna][deepgram] restartCapture skipped because capture is inactive"}));
}

TEST_F(DeepgramEngineTest, ADeviceChangeWhileTheStopWaitsDoesNotTurnTheMicrophoneBackOn)
{
    ASSERT_EQ(start(), std::nullopt);
    auto& session = connection();
    const auto stopped = launchStop();
    // The CloseStream at the server shows that the stop is already waiting, which is the moment
    // the device change has to hit.
    ASSERT_TRUE(waitUntil([&] { return !session.texts().empty(); }));
    audio()->postConfigurationChange();
    settle();
    EXPECT_FALSE(audio()->isRunning());
    // The one start is the dictation's own.
    EXPECT_EQ(audio()->startCalls, 1);
    EXPECT_TRUE(log.linesStartingWith("[Quillorna][deepgram-reconfig]").isEmpty());
    // No answer was arranged, so the three seconds have to pass for the stop to finish.
    clock.advance(3s);
    ASSERT_TRUE(waitUntil([&] { return stopped->finished; }));
}

TEST_F(DeepgramEngineTest, AnInputFormatWithoutAConverterIsLoggedPerBufferAndSendsNothing)
{
    // With no channels there is nothing to convert from. The start still succeeds here, so the
    // failure shows up later, with each buffer.
    hardware.nativeFormat = {48000, 0, platform::AudioSampleType::float32};
    ASSERT_EQ(start(), std::nullopt);
    auto& session = connection();
    speak(2);
    settle();
    // Two buffers give two equal lines: the failure is not remembered, and building the converter
    // is tried again for each buffer.
    EXPECT_EQ(log.linesStartingWith("[Quillorna][deepgram] convertAndSend"),
        QStringList(2, "[Quillorna][deepgram] convertAndSend: failed to build converter for 48000 Hz, 0 ch, Float32"));
    EXPECT_EQ(session.binaryCount(), 0);
}

}  // namespace
