/*
 * Drives the realtime transcription engine against a local WebSocket server, with scripted audio,
 * planted keys and a fake clock. Sound given to the tap leaves as JSON messages that the server
 * records, and events sent back by the server become reported text. Settings, keys and server
 * behaviour are put in place before the step that uses them, and connection() is asked for after a
 * start. Tests that compare whole log lines clear the log first. Stops are timed on the fake
 * clock, which tells an answer that arrived from a wait that ran out.
 */
#include "CloudEngineFixture.h"

#include "engines/OpenAIRealtimeEngine.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

namespace {

using namespace std::chrono_literals;
using quillorna::OpenAIRealtimeEngine;
using quillorna::OpenAIRealtimeModel;
using testing_support::CloudEngineFixture;
using testing_support::jsonText;
using testing_support::LocalWebSocketServer;
using testing_support::meanSample;
using testing_support::parsed;
namespace apiKeys = quillorna::apiKeys;

// A partial transcript event. The item id matters to the engine: text with the same id is joined,
// and a different id starts over.
QString delta(const QString& itemId, const QString& text)
{
    return jsonText(
        {{"type", "conversation.item.input_audio_transcription.delta"}, {"item_id", itemId}, {"delta", text}});
}

// A final transcript event. Its item id is fixed and differs from those the tests give their
// partials, so a final text must take effect without a matching partial.
QString completed(const QString& transcript)
{
    return jsonText({{"type", "conversation.item.input_audio_transcription.completed"}, {"item_id", "item-1"},
        {"transcript", transcript}});
}

// The samples of an append, decoded.
QByteArray appendedAudio(const QJsonObject& append)
{
    return QByteArray::fromBase64(append.value("audio").toString().toLatin1());
}

class OpenAIRealtimeEngineTest : public CloudEngineFixture<OpenAIRealtimeEngine>
{
protected:
    // The messages of a connection after its session configuration, as JSON.
    static std::vector<QJsonObject> afterConfig(const LocalWebSocketServer::Connection& session)
    {
        // Starts at index 1 because message 0 is the session configuration. A connection without
        // messages gives an empty list.
        std::vector<QJsonObject> messages;
        for (size_t index = 1; index < session.messages.size(); ++index) {
            messages.push_back(parsed(session.messages[index]));
        }
        return messages;
    }

    // Tells the end-of-speech commit from the appends before it. Binary frames are ruled out
    // before any parsing.
    static bool isCommit(const LocalWebSocketServer::Message& message)
    {
        return !message.isBinary && parsed(message).value("type") == "input_audio_buffer.commit";
    }

    // The server answers the stop's commit with `answers`.
    void answerCommitWith(const std::vector<QString>& answers)
    {
        // The answers are captured by value because the handler outlives this call. It has to be
        // installed before the stop, which sends the commit.
        server.onMessage
            = [answers](LocalWebSocketServer::Connection& connection, const LocalWebSocketServer::Message& message) {
                  if (isCommit(message)) {
                      for (const QString& answer : answers) {
                          connection.sendText(answer);
                      }
                  }
              };
    }
};

TEST_F(OpenAIRealtimeEngineTest, TheKeyOfTheLanguageModelChoosesTheDirectRouteElseTheRelay)
{
    // Each row plants up to two keys and names the route that must follow. With both present the
    // current key wins, and the older one is used when no current key is stored.
    struct Case {
        const char* name;
        std::optional<QString> current;
        std::optional<QString> older;
        bool direct;
        QByteArray authorization;
    };
    const Case cases[] = {
        {"current key", QStringLiteral("sk-current"), QStringLiteral("sk-older"), true, "Bearer sk-current"},
        {"older key only", std::nullopt, QStringLiteral("sk-older"), true, "Bearer sk-older"},
        {"no key", std::nullopt, std::nullopt, false, {}},
        {"empty key", QStringLiteral(""), QStringLiteral("sk-older"), false, {}},
    };
    settings.setSelectedOpenAIRealtimeModel(OpenAIRealtimeModel::transcribe);
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Both places are emptied for each row, so a key planted by the previous row cannot decide
        // the route of this one.
        keys.remove(apiKeys::appService(), apiKeys::languageModelAccount("openai"));
        keys.remove(apiKeys::olderLanguageModelService(), "openai");
        if (testCase.current) {
            keys.plant(apiKeys::appService(), apiKeys::languageModelAccount("openai"), *testCase.current);
        }
        if (testCase.older) {
            keys.plant(apiKeys::olderLanguageModelService(), "openai", *testCase.older);
        }
        // The route line is compared as a complete list of one, so the line of the previous start
        // must be gone.
        log.clear();
        ASSERT_EQ(start(), std::nullopt);
        auto& session = connection();
        EXPECT_EQ(log.linesStartingWith("[Murmelink][realtime] route="),
            QStringList {testCase.direct ? "[Murmelink][realtime] route=direct" : "[Murmelink][realtime] route=proxy"});
        EXPECT_EQ(session.url.scheme(), "ws");
        // The two routes identify themselves differently. The direct one sends the key and a fixed
        // query, the relay gets the model in the query and a client header. Each is also checked
        // for the absence of the other's credential, so a key never reaches the relay.
        if (testCase.direct) {
            EXPECT_EQ(session.url.path(), "/v1/realtime");
            EXPECT_EQ(session.url.query(), "intent=transcription");
            EXPECT_EQ(session.headers.value("authorization"), testCase.authorization);
            EXPECT_FALSE(session.headers.contains("x-test-relay-client"));
        } else {
            EXPECT_EQ(session.url.path(), "/api/transcribe");
            EXPECT_EQ(session.url.query(), "model=gpt-4o-transcribe");
            EXPECT_FALSE(session.headers.contains("authorization"));
            EXPECT_EQ(session.headers.value("x-test-relay-client"), "test-client");
        }
        EXPECT_TRUE(log.contains("[Murmelink] OpenAI Realtime engine started"));
        EXPECT_TRUE(log.contains("[Murmelink] Audio capture started (target: 24000Hz PCM16)"));
        // No secret in any line.
        EXPECT_FALSE(log.lines().join('\n').contains("sk-"));
    }
}

TEST_F(OpenAIRealtimeEngineTest, TheWebSocketFormOfAnOriginKeepsHostAndPort)
{
    using quillorna::openAIRealtime::webSocketOrigin;
    // Only the scheme changes: https becomes wss and http becomes ws. An origin that is already
    // wss passes through unchanged.
    EXPECT_EQ(webSocketOrigin(QUrl("https://api.openai.com")), QUrl("wss://api.openai.com"));
    EXPECT_EQ(webSocketOrigin(QUrl("http://127.0.0.1:8123")), QUrl("ws://127.0.0.1:8123"));
    EXPECT_EQ(webSocketOrigin(QUrl("wss://already.example")), QUrl("wss://already.example"));
}

TEST_F(OpenAIRealtimeEngineTest, TheSessionConfigurationFollowsTheModelAndTheHint)
{
    const QJsonObject format {{"type", "audio/pcm"}, {"rate", 24000}};
    const QJsonObject turnDetection {
        {"type", "server_vad"}, {"threshold", 0.5}, {"prefix_padding_ms", 300}, {"silence_duration_ms", 1200}};
    const QJsonObject noiseReduction {{"type", "near_field"}};
    // The language is the first two characters of the hint. That is why "pt-BR" gives "pt" and
    // "AUTO" gives "AU": only the lower-case "auto" stands for no language.
    struct Case {
        OpenAIRealtimeModel model;
        std::optional<QString> hint;
        std::optional<QString> language;
    };
    const Case cases[] = {
        {OpenAIRealtimeModel::miniTranscribe, std::nullopt, std::nullopt},
        {OpenAIRealtimeModel::miniTranscribe, "", std::nullopt},
        {OpenAIRealtimeModel::miniTranscribe, "auto", std::nullopt},
        {OpenAIRealtimeModel::transcribe, "de", "de"},
        {OpenAIRealtimeModel::transcribe, "pt-BR", "pt"},
        // The hint's characters as they are: no trimming, no change of case.
        {OpenAIRealtimeModel::transcribe, "EN-us", "EN"},
        {OpenAIRealtimeModel::transcribe, "AUTO", "AU"},
        {OpenAIRealtimeModel::whisperStreaming, "fr", "fr"},
        {OpenAIRealtimeModel::whisperStreaming, std::nullopt, std::nullopt},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.hint.value_or("<none>").toStdString() + " " + rawValue(testCase.model).toStdString());
        QJsonObject transcription {{"model", rawValue(testCase.model)}};
        // Without a language the key is left out altogether. The comparison below would fail on a
        // null or blank entry.
        if (testCase.language) {
            transcription["language"] = *testCase.language;
        }
        QJsonObject input {{"format", format}, {"transcription", transcription}};
        // The streaming whisper model is configured without turn detection and noise reduction, so
        // those keys must be absent, not merely empty.
        if (testCase.model != OpenAIRealtimeModel::whisperStreaming) {
            input["turn_detection"] = turnDetection;
            input["noise_reduction"] = noiseReduction;
        }
        const QJsonObject expected {{"type", "session.update"},
            {"session", QJsonObject {{"type", "transcription"}, {"audio", QJsonObject {{"input", input}}}}}};
        EXPECT_EQ(OpenAIRealtimeEngine::sessionConfig(testCase.model, testCase.hint), expected);
    }
    // The numbers go out as integers, the threshold as a fraction.
    const QByteArray wire
        = QJsonDocument(OpenAIRealtimeEngine::sessionConfig(OpenAIRealtimeModel::transcribe, std::nullopt))
              .toJson(QJsonDocument::Compact);
    // The character after the number belongs to the check: "24000.0" or "240000" would not match.
    // Either a comma or a brace will do, so the place of the key in its object does not matter.
    EXPECT_TRUE(wire.contains("\"rate\":24000,") || wire.contains("\"rate\":24000}")) << wire.toStdString();
    EXPECT_TRUE(wire.contains("\"threshold\":0.5")) << wire.toStdString();
    EXPECT_TRUE(wire.contains("\"silence_duration_ms\":1200")) << wire.toStdString();
}

TEST_F(OpenAIRealtimeEngineTest, TheConfigurationGoesFirstAndEachTapBecomesOneBase64Append)
{
    settings.setSelectedOpenAIRealtimeModel(OpenAIRealtimeModel::whisperStreaming);
    engine->inputLanguageHint = QStringLiteral("de-DE");
    // Everything waits in order for the handshake.
    server.holdHandshakes();
    ASSERT_EQ(start(), std::nullopt);
    // Ten taps of 4800 frames make the one second of sound that the byte totals below count on.
    EXPECT_EQ(audio()->tapBufferFrames(), 4800);
    // The first five levels rise so that the order of the appends can be seen. The rest stay at
    // 0.5, which lets the filter settle before the last mean is measured.
    for (float level : {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}) {
        speak(1, level);
    }
    // The handshake must have reached the server before it is released. By then the configuration
    // and all the sound are waiting behind it.
    ASSERT_TRUE(waitUntil([&] { return server.heldHandshakeCount() == 1; }));
    server.releaseHandshakes();
    auto& session = connection();
    // One configuration and ten appends, one for each tap.
    ASSERT_TRUE(waitUntil([&] { return session.messages.size() == 11; }));

    EXPECT_EQ(parsed(session.messages.front()),
        OpenAIRealtimeEngine::sessionConfig(OpenAIRealtimeModel::whisperStreaming, QStringLiteral("de-DE")));
    EXPECT_TRUE(log.contains("[Murmelink] OpenAI Realtime session config sent (model: gpt-realtime-whisper)"));
    qsizetype total = 0;
    double previousMean = 0;
    int index = 0;
    for (const QJsonObject& append : afterConfig(session)) {
        EXPECT_EQ(append.keys(), (QStringList {"audio", "type"}));
        EXPECT_EQ(append.value("type"), "input_audio_buffer.append");
        const QByteArray samples = appendedAudio(append);
        // Whole 16-bit samples, about 100 ms of 24 kHz each.
        EXPECT_EQ(samples.size() % 2, 0);
        // 100 ms is 2400 samples or 4800 bytes. The bound is looser because the filter holds back
        // part of the first tap.
        EXPECT_GT(samples.size(), 3000);
        total += samples.size();
        if (index < 5) {
            EXPECT_GT(meanSample(samples), previousMean);
        }
        previousMean = meanSample(samples);
        ++index;
    }
    // One second of 24 kHz mono 16-bit is 48000 bytes, less what the filter still holds.
    EXPECT_GT(total, 45000);
    // More than one second's worth would mean samples sent twice. The lower bound leaves room for
    // 3000 bytes, or 62.5 ms, still in the filter.
    EXPECT_LE(total, 48000);
    EXPECT_NEAR(previousMean, 0.5 * 32767, 200);
}

TEST_F(OpenAIRealtimeEngineTest, EventsBecomeTheTextSoFar)
{
    ASSERT_EQ(start(), std::nullopt);
    auto& session = connection();
    // Most of these messages must produce no report. Text that is not JSON, an array and a type
    // that is not a string are passed over, and the connection goes on to handle what follows.
    for (const QString& text : {
             QStringLiteral("not json"),
             QStringLiteral("[1, 2]"),
             QStringLiteral("{\"type\": 5}"),
             jsonText({{"type", "session.created"}}),
             jsonText({{"type", "transcription_session.updated"}}),
             jsonText({{"type", "rate_limits.updated"}}),
             delta("a", "Hel"),
             delta("a", "lo"),
             // A new item starts its text afresh.
             delta("b", "Good"),
             jsonText({{"type", "input_audio_buffer.speech_started"}}),
             delta("b", "  "),
             completed("  Hello world  "),
             completed(""),
             jsonText({{"type", "conversation.item.input_audio_transcription.completed"}}),
             // No item id counts as the empty one.
             jsonText({{"type", "conversation.item.input_audio_transcription.delta"}, {"delta", "two"}}),
             jsonText({{"type", "error"}, {"error", QJsonObject {{"message", "Invalid audio"}}}}),
             jsonText({{"type", "error"}, {"error", "flat"}}),
             jsonText({{"type", "input_audio_buffer.speech_stopped"}}),
         }) {
        session.sendText(text);
    }
    // JSON in a binary frame counts as a message too.
    session.sendBinary(delta("", " more").toUtf8());
    ASSERT_TRUE(waitForReports(6));
    // A final text is trimmed and replaces the partial, so "Good" vanishes when "Hello world"
    // arrives. Later partials are reported behind the final text with one space between. The blank
    // delta and the completed events without text add no report.
    EXPECT_EQ(reported,
        (std::vector<Reported> {{"Hel", false}, {"Hello", false}, {"Good", false}, {"Hello world", true},
            {"Hello world two", false}, {"Hello world two more", false}}));
    // An error whose "error" value is not an object with a message is logged as "Unknown error".
    // The rate limit event and the unreadable messages leave no line with this prefix.
    EXPECT_EQ(log.linesStartingWith("[Murmelink] Realtime"),
        (QStringList {"[Murmelink] Realtime transcription session created",
            "[Murmelink] Realtime transcription session configured", "[Murmelink] Realtime API error: Invalid audio",
            "[Murmelink] Realtime API error: Unknown error"}));
    EXPECT_TRUE(log.contains("[Murmelink] Speech detected"));
    EXPECT_TRUE(log.contains("[Murmelink] Speech ended, processing..."));
}

TEST_F(OpenAIRealtimeEngineTest, TheStopSendsASecondOfSilenceAndACommitAndReturnsOnTheCompletedTranscript)
{
    ASSERT_EQ(start(), std::nullopt);
    auto& session = connection();
    session.sendText(completed("Hello"));
    ASSERT_TRUE(waitForReports(1));
    speak(2);
    // The completed text must take the place of the partial "wor" and follow the earlier "Hello",
    // both without its outer spaces.
    answerCommitWith({delta("c", "wor"), completed(" world ")});
    // Moves the wall clock off a whole second, so the logged time of the stop shows its fraction.
    clock.advance(250ms);
    log.clear();
    const double stopBegan = fakeSeconds();
    EXPECT_EQ(stop(), "Hello world");
    // No fake time has passed, so the stop returned because of the completed event and not because
    // its wait ran out.
    EXPECT_EQ(fakeSeconds(), stopBegan);

    const auto messages = afterConfig(session);
    // The configuration is already left out: two appends from speak(2), five of silence and the
    // commit.
    ASSERT_EQ(messages.size(), 8u);
    // 9600 bytes are 4800 samples, or 200 ms at 24 kHz, so five such appends make the second of
    // silence.
    const QByteArray silence(9600, '\0');
    for (size_t index = 2; index < 7; ++index) {
        EXPECT_EQ(messages[index].value("type"), "input_audio_buffer.append");
        EXPECT_EQ(appendedAudio(messages[index]), silence);
    }
    EXPECT_EQ(messages.back(), (QJsonObject {{"type", "input_audio_buffer.commit"}}));
    // The fake wall clock stands at 2026-01-05 09:00:00.250 UTC.
    EXPECT_EQ(log.lines(),
        (QStringList {"[Murmelink][realtime-stop] T0 stop pressed @ 1767603600.25",
            "[Murmelink] Audio capture stopped, pipeline drained, sending end-of-speech silence...",
            "[Murmelink][realtime-stop] T1 silence sent (+0.000s)",
            "[Murmelink][realtime-stop] T2 completed received (+0.000s)",
            "[Murmelink] OpenAI Realtime engine stopped"}));
    // The server learns of the close on its own time, so this waits for it. Code 1000 is the
    // normal closure of the WebSocket protocol.
    ASSERT_TRUE(waitUntil([&] { return session.isDisconnected; }));
    EXPECT_EQ(session.closeCode, 1000);
    EXPECT_FALSE(audio()->isRunning());
    EXPECT_EQ(audio()->observerCount(), 0);
    // The final result posted during the stop reached the dictation before its end.
    EXPECT_EQ(reported.back(), (Reported {"Hello world", true}));

    // A second stop finds nothing.
    log.clear();
    EXPECT_EQ(stop(), std::nullopt);
    EXPECT_EQ(log.lines(), QStringList {"[Murmelink] OpenAI Realtime engine already stopped"});
}

TEST_F(OpenAIRealtimeEngineTest, WithoutACompletedTranscriptTheStopFoldsThePartialAfterFiveSeconds)
{
    // The number of reports tells startAndHear how much must have arrived before the stop begins.
    // Otherwise a partial still on its way could be missing from the folded text.
    struct Case {
        const char* name;
        std::vector<QString> beforeStop;
        size_t reports;
        std::optional<QString> returned;
        bool folds;
    };
    const Case cases[] = {
        {"final text and a partial", {completed("One"), delta("x", "two ")}, 2, QStringLiteral("One two"), true},
        {"only a partial", {delta("x", "alone")}, 1, QStringLiteral("alone"), true},
        {"nothing heard", {}, 0, std::nullopt, false},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        Connection* const heard = startAndHear(testCase.beforeStop, testCase.reports);
        ASSERT_NE(heard, nullptr);
        auto& session = *heard;
        log.clear();
        // Fake seconds are counted from the start of the fake wall clock, so a stop begun at
        // second 5 is logged as 1767603605.0.
        const double stopBegan = fakeSeconds();
        const auto stopped = launchStop();
        // The commit must have arrived before the clock moves, so that the time advanced below
        // falls into the wait for the answer.
        ASSERT_TRUE(waitUntil([&] { return !session.messages.empty() && isCommit(session.messages.back()); }));
        clock.advance(4900ms);
        // Runs whatever the first 4.9 seconds set off. A wait that was too short would end here,
        // and the next check would catch it.
        settle();
        EXPECT_FALSE(stopped->finished);
        clock.advance(100ms);
        ASSERT_TRUE(waitUntil([&] { return stopped->finished; }));
        // The partial is trimmed and joined to the final text with one space: "One" and "two "
        // give "One two". With nothing heard the result is no text at all, and no folding is
        // logged.
        EXPECT_EQ(stopped->text, testCase.returned);
        EXPECT_NEAR(fakeSeconds() - stopBegan, 5.0, 1e-9);
        EXPECT_TRUE(log.contains("[Murmelink][realtime-stop] T2 timed out (+5.000s) — folding partial if any"));
        EXPECT_EQ(log.contains("[Murmelink] Realtime trailing partial folded into final"), testCase.folds);
        // Whole seconds of the fake wall clock still read as a decimal.
        EXPECT_TRUE(log.contains(
            QStringLiteral("[Murmelink][realtime-stop] T0 stop pressed @ %1.0").arg(1767603600 + qint64(stopBegan))));
    }
}

TEST_F(OpenAIRealtimeEngineTest, AConnectionLostDuringTheStopEndsTheWaitAsATimeOut)
{
    ASSERT_EQ(start(), std::nullopt);
    auto& session = connection();
    session.sendText(completed("Kept"));
    session.sendText(delta("p", "and folded"));
    ASSERT_TRUE(waitForReports(2));
    // The server breaks the connection at the commit, when the stop is already waiting for a
    // transcript that can no longer come.
    server.onMessage = [](LocalWebSocketServer::Connection& connection, const LocalWebSocketServer::Message& message) {
        if (isCommit(message)) {
            connection.abort();
        }
    };
    const double stopBegan = fakeSeconds();
    EXPECT_EQ(stop(), "Kept and folded");
    // The lost connection ends the wait at once. The fake clock has not moved, although the log
    // calls it a time-out.
    EXPECT_EQ(fakeSeconds(), stopBegan);
    EXPECT_EQ(log.linesStartingWith("[Murmelink] WebSocket receive error: ").size(), 1);
    EXPECT_TRUE(log.contains("[Murmelink][realtime-stop] T2 timed out (+0.000s) — folding partial if any"));
    // A loss during a stop is not reported as an end of the dictation, because the stop itself
    // returns the text.
    EXPECT_TRUE(endReasons.isEmpty());
    EXPECT_FALSE(audio()->isRunning());
}

TEST_F(OpenAIRealtimeEngineTest, AFailedStartLeavesNothingRunning)
{
    // Shared by both failures below. The observer count matters because an observer left behind
    // could restart the capture at the next configuration change. The stop must find nothing to
    // return.
    const auto expectNothingRunning = [&] {
        EXPECT_FALSE(engine->isTranscribing());
        EXPECT_FALSE(engine->hasConnection());
        EXPECT_FALSE(audio()->isRunning());
        EXPECT_FALSE(audio()->hasTap());
        EXPECT_EQ(audio()->observerCount(), 0);
        EXPECT_FALSE(log.contains("[Murmelink] OpenAI Realtime engine started"));
        EXPECT_EQ(stop(), std::nullopt);
    };
    {
        SCOPED_TRACE("capture start");
        // A failed assertion inside a helper leaves only the helper, so the wrapper is needed to
        // end this test as well.
        ASSERT_NO_FATAL_FAILURE(failTheCaptureStartAfterConnecting());
        expectNothingRunning();
    }
    {
        SCOPED_TRACE("refused handshake");
        // Set only now, because the first failure needs a handshake that succeeds.
        server.refuseHandshakes(401, "Unauthorized");
        // The refusal comes while the microphone is still starting.
        auto hold = std::make_shared<platform::StartHold>();
        // The microphone's start stays pending until the hold is released, which fixes the order:
        // first the refusal, then the end of the start.
        hardware.queueStarts({platform::ScriptedStart::held(hold)});
        log.clear();
        const auto started = launchStart();
        // Waits until the engine has noticed the refusal. Releasing the hold earlier could let the
        // start finish before the connection had failed.
        ASSERT_TRUE(waitUntil([&] { return !endReasons.isEmpty(); }));
        hold->release();
        ASSERT_TRUE(waitUntil([&] { return started->finished; }));
        // The start must fail with the server's status and reason, although the microphone itself
        // came up without an error.
        EXPECT_EQ(started->failure, "OpenAI Realtime refused the connection (HTTP 401 Unauthorized).");
        EXPECT_EQ(log.linesStartingWith("[Murmelink] WebSocket receive error: "),
            QStringList {"[Murmelink] WebSocket receive error: refused the connection (HTTP 401 Unauthorized)"});
        expectNothingRunning();
    }
}

TEST_F(OpenAIRealtimeEngineTest, AnEndpointThatMakesNoURLFailsTheStartWithoutConnectingAndLeavesNothingOpen)
{
    // The fixture's engine has working endpoints, so this test makes its own with none and watches
    // its start task directly.
    OpenAIRealtimeEngine unconfigured(capture, settings, keys, clock, quillorna::ServiceEndpoints {});
    auto outcome = std::make_shared<Outcome>();
    watchTask(unconfigured.startTranscription(QLocale(QLocale::English), [](const QString&, bool) {}), outcome);
    ASSERT_TRUE(waitUntil([&] { return outcome->finished; }));
    EXPECT_EQ(outcome->failure, "Invalid Realtime API URL.");
    EXPECT_FALSE(unconfigured.isTranscribing());
    EXPECT_FALSE(unconfigured.hasConnection());
    EXPECT_TRUE(server.connections().empty());
    // The microphone listened while the key was read; it is off again.
    for (const auto& audio : hardware.engines()) {
        EXPECT_FALSE(audio->isRunning());
        EXPECT_FALSE(audio->hasTap());
    }
}

// An exception while the tap is installed must cost only the audio engine. The capture is rebuilt
// on a new one, and the connection stays in use.
TEST_F(OpenAIRealtimeEngineTest, AnAudioEngineExceptionRebuildsTheCaptureUnderTheEnginesTag)
{
    ASSERT_EQ(start(), std::nullopt);
    auto& session = connection();
    const auto firstAudio = audio();
    // Armed before the configuration change, because the restart that the change sets off installs
    // the tap again and meets the exception there.
    hardware.raiseOnNextTapInstall = QStringLiteral("com.apple.coreaudio.avfaudio");
    firstAudio->postConfigurationChange();
    ASSERT_TRUE(waitUntil([&] { return log.contains("[Quillorna][openai-realtime] restartCapture exit"); }));
    // The first audio engine was kept above for this comparison: the capture must now run on a
    // different one.
    ASSERT_NE(audio(), firstAudio);
    EXPECT_TRUE(audio()->isRunning());
    speak(2);
    // One configuration and two appends on the connection opened at the start, so the rebuilt
    // capture feeds the same session without configuring it again.
    ASSERT_TRUE(waitUntil([&] { return session.messages.size() == 3; }));
}

}  // namespace
