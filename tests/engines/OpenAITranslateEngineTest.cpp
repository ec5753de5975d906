/*
 * Runs the engine against a local WebSocket server on a fake clock and checks the frames it sends,
 * the text it reports and the lines it logs. A test starts the engine, takes the connection, and
 * feeds it service events through `deliver`, which returns once the engine has handled them. The
 * tests of the stop then use `runStop`, which moves the clock in 50 ms ticks, so the end of each
 * wait can be checked as an exact time after `stopBegan`. The server's message handler notes when
 * silence arrives, and those times are measured from the same start.
 */
#include "CloudEngineFixture.h"

#include "engines/OpenAITranslateEngine.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace {

using namespace std::chrono_literals;
using quillorna::OpenAITranslateEngine;
using testing_support::CloudEngineFixture;
using testing_support::jsonText;
using testing_support::LocalWebSocketServer;
using testing_support::parsed;
namespace apiKeys = quillorna::apiKeys;

const QString appendType = QStringLiteral("session.input_audio_buffer.append");

// The text goes out exactly as given, spaces included, because the engine joins deltas without
// adding any: "Good " and "morning" become "Good morning".
QString outputDelta(const QString& text)
{
    return jsonText({{"type", "session.output_transcript.delta"}, {"delta", text}});
}

// Unlike a delta, this carries the whole utterance, which takes the place of the partial built up
// so far.
QString outputDone(const QString& transcript)
{
    return jsonText({{"type", "session.output_transcript.done"}, {"transcript", transcript}});
}

// An event of the spoken language. It adds nothing to the text, but after a stop it counts as the
// service still being active.
const QString inputDelta = jsonText({{"type", "session.input_transcript.delta"}, {"delta", "hola"}});

// Tells the padding of a stop from captured audio, which uses the same message type. 9600 zero
// bytes are 4800 samples of 16 bits, or 0.2 s at 24000 Hz in one channel, which is also the
// spacing of the silences during a stop.
bool isSilence(const LocalWebSocketServer::Message& message)
{
    const QJsonObject json = parsed(message);
    return json.value("type") == appendType
        && QByteArray::fromBase64(json.value("audio").toString().toLatin1()) == QByteArray(9600, '\0');
}

class OpenAITranslateEngineTest : public CloudEngineFixture<OpenAITranslateEngine>
{
protected:
    void SetUp() override
    {
        // Has to come first: the lines below already use the engine and the server.
        CloudEngineFixture::SetUp();
        engine->targetLanguage = QStringLiteral("en");
        engine->inputLanguageHint = QStringLiteral("es");
        // The fake time at which each silence append reached the service.
        server.onMessage = [this](LocalWebSocketServer::Connection&, const LocalWebSocketServer::Message& message) {
            if (isSilence(message)) {
                silenceArrivals.push_back(fakeSeconds());
            }
        };
    }

    // Sends `texts` and runs until the engine has handled them: an error event after them
    // changes nothing but leaves a line in the log.
    void deliver(LocalWebSocketServer::Connection& session, const std::vector<QString>& texts)
    {
        // The number makes each marker unique within a test, so a wait can't be satisfied by the
        // line an earlier call left in the log.
        const QString marker = QStringLiteral("marker %1").arg(++m_markers);
        for (const QString& text : texts) {
            session.sendText(text);
        }
        // Goes last on purpose. Messages of one connection arrive in order, so once this one is
        // logged, those before it have been handled.
        session.sendText(jsonText({{"type", "error"}, {"error", QJsonObject {{"message", marker}}}}));
        // A failure here leaves only this helper; the calling test goes on.
        ASSERT_TRUE(waitUntil([&] { return log.contains("[Murmelink] Translate API error: " + marker); }));
    }

    // Starts the stop and runs it tick by tick on the fake clock; `beforeTick` runs ahead of
    // each 50 ms tick with its number (1 for the first). Returns the stop's text.
    std::optional<QString> runStop(const std::function<void(int tick)>& beforeTick = {})
    {
        // Read before the stop is launched, so that elapsed times count from the same moment as
        // the engine's own.
        stopBegan = fakeSeconds();
        const auto stopped = launchStop();
        // The clock must not move before the engine has drained its audio and reached the timed
        // part of the stop; otherwise the tick numbers would no longer match the times the tests
        // expect.
        EXPECT_TRUE(waitUntil(
            [&] { return log.contains("[Murmelink] Translate pipeline drained, flushing server buffer..."); }));
        // 400 ticks are 20 s, well beyond the longest wait of 12 s, so a stop that hangs fails the
        // check below and doesn't block the run.
        for (int tick = 1; tick <= 400 && !stopped->finished; ++tick) {
            if (beforeTick) {
                // Tick n has not passed yet at this point: the fake time is (n - 1) * 0.05 s after
                // the stop began, so what is sent for tick 5 arrives at 0.20 s and can be noticed
                // at 0.25 s.
                beforeTick(tick);
            }
            clock.advance(OpenAITranslateEngine::stopTick);
            // Lets the work set off by this tick finish before time moves again, so that a silence
            // append is stamped with the tick that sent it.
            settle();
        }
        EXPECT_TRUE(stopped->finished);
        return stopped->text;
    }

    QStringList stopLines() const { return log.linesStartingWith("[Murmelink][translate-stop]"); }

    // Absolute fake times, to be compared after subtracting `stopBegan`. They pile up over all
    // sessions of a test until it clears them.
    std::vector<double> silenceArrivals;
    double stopBegan = 0;

private:
    int m_markers = 0;
};

// The round with the key has to come first, as nothing puts the key back once it is removed.
TEST_F(OpenAITranslateEngineTest, TheRouteFollowsTheOpenAIKey)
{
    for (const bool hasKey : {true, false}) {
        SCOPED_TRACE(hasKey ? "key" : "no key");
        if (!hasKey) {
            keys.remove(apiKeys::appService(), apiKeys::languageModelAccount("openai"));
        }
        // Both rounds log the same start lines, so those of the first must not satisfy the second.
        log.clear();
        ASSERT_EQ(start(), std::nullopt);
        auto& session = connection();
        EXPECT_EQ(session.url.scheme(), "ws");
        EXPECT_EQ(session.url.query(), "model=gpt-realtime-translate");
        if (hasKey) {
            EXPECT_EQ(session.url.path(), "/v1/realtime/translations");
            EXPECT_EQ(session.headers.value("authorization"), "Bearer test-key");
            EXPECT_TRUE(log.contains("[Murmelink][translate] route=direct"));
        } else {
            EXPECT_EQ(session.url.path(), "/api/translate");
            EXPECT_FALSE(session.headers.contains("authorization"));
            EXPECT_EQ(session.headers.value("x-test-relay-client"), "test-client");
            EXPECT_TRUE(log.contains("[Murmelink][translate] route=proxy"));
        }
        EXPECT_TRUE(log.contains("[Murmelink] OpenAI Translate engine started (target: en)"));
        EXPECT_TRUE(log.contains("[Murmelink] Translate audio capture started (target: 24000Hz PCM16)"));
    }
}

// Both languages are cut to their first part, "de-DE" to "de" and "pt-BR" to "pt". The hint is
// also trimmed and lower-cased, so " De" gives "de", while the target keeps its case and "EN"
// stays "EN". A hint that is missing, empty or "auto" in whatever case leaves the input out. The
// log shows the hint as it was set, spaces and all.
TEST_F(OpenAITranslateEngineTest, TheConfigurationNamesTheOutputAndAKnownSpokenLanguage)
{
    struct Case {
        QString target;
        std::optional<QString> hint;
        QString output;
        std::optional<QString> input;
        QString logged;
    };
    const Case cases[] = {
        {"en", std::nullopt, "en", std::nullopt, "(input: auto, output: en)"},
        {"EN", QStringLiteral(" AUTO "), "EN", std::nullopt, "(input:  AUTO , output: EN)"},
        {"de", QStringLiteral(""), "de", std::nullopt, "(input: , output: de)"},
        {"fr", QStringLiteral("pt-BR"), "fr", QStringLiteral("pt"), "(input: pt-BR, output: fr)"},
        {"en", QStringLiteral("EN-us"), "en", QStringLiteral("en"), "(input: EN-us, output: en)"},
        {"en", QStringLiteral(" De"), "en", QStringLiteral("de"), "(input:  De, output: en)"},
        {"de-DE", QStringLiteral("es"), "de", QStringLiteral("es"), "(input: es, output: de)"},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.logged.toStdString());
        engine->targetLanguage = testCase.target;
        engine->inputLanguageHint = testCase.hint;
        log.clear();
        ASSERT_EQ(start(), std::nullopt);
        auto& session = connection();
        // The configuration is the first message of a session, but it arrives some time after the
        // start has returned.
        ASSERT_TRUE(waitUntil([&] { return !session.messages.empty(); }));
        QJsonObject audio {{"output", QJsonObject {{"language", testCase.output}}}};
        if (testCase.input) {
            audio["input"] = QJsonObject {{"language", *testCase.input}};
        }
        // Compares the whole object, so an "input" entry sent without a known spoken language
        // fails as well.
        EXPECT_EQ(parsed(session.messages.front()),
            (QJsonObject {{"type", "session.update"}, {"session", QJsonObject {{"audio", audio}}}}));
        EXPECT_TRUE(log.contains("[Murmelink] OpenAI Translate session config sent " + testCase.logged));
    }
}

TEST_F(OpenAITranslateEngineTest, EachTapGoesOutAsATranslationAppend)
{
    ASSERT_EQ(start(), std::nullopt);
    auto& session = connection();
    EXPECT_EQ(audio()->tapBufferFrames(), 4800);
    speak(3);
    // Four messages: the session configuration at index 0, then one append for each of the three
    // taps.
    ASSERT_TRUE(waitUntil([&] { return session.messages.size() == 4; }));
    for (size_t index = 1; index < 4; ++index) {
        const QJsonObject append = parsed(session.messages[index]);
        // `keys()` returns the names sorted, whatever order they were sent in.
        EXPECT_EQ(append.keys(), (QStringList {"audio", "type"}));
        EXPECT_EQ(append.value("type"), appendType);
        EXPECT_GT(QByteArray::fromBase64(append.value("audio").toString().toLatin1()).size(), 3000);
    }
}

// Reports join the finished text and the trimmed partial with one space. "Good " is reported as
// "Good"; the done event then replaces "Good morning" with its own trimmed transcript and marks it
// final. The two spaces and "lost" make one partial, which the empty done drops, so the next
// report is "Good morning. How" without it.
TEST_F(OpenAITranslateEngineTest, TranslatedTranscriptEventsBecomeTheTextSoFar)
{
    ASSERT_EQ(start(), std::nullopt);
    auto& session = connection();
    deliver(session,
        {
            QStringLiteral("not json"),
            QStringLiteral("{\"type\": null}"),
            jsonText({{"type", "session.created"}}),
            jsonText({{"type", "session.updated"}}),
            inputDelta,
            jsonText({{"type", "session.output_audio.delta"}, {"delta", "AAAA"}}),
            outputDelta("Good "),
            outputDelta("morning"),
            outputDone(" Good morning. "),
            // Spaces only grow the partial and report nothing.
            outputDelta("  "),
            // A done without text reports nothing but clears the partial.
            outputDelta("lost"),
            jsonText({{"type", "session.output_transcript.done"}}),
            outputDelta(" How"),
            // A delta that is no text adds nothing; the text so far is reported again.
            jsonText({{"type", "session.output_transcript.delta"}, {"delta", 7}}),
            jsonText({{"type", "error"}, {"error", "flat"}}),
        });
    ASSERT_TRUE(waitForReports(6));
    EXPECT_EQ(reported,
        (std::vector<Reported> {{"Good", false}, {"Good morning", false}, {"Good morning.", true},
            {"Good morning. lost", false}, {"Good morning. How", false}, {"Good morning. How", false}}));
    EXPECT_TRUE(log.contains("[Murmelink] Translate session created"));
    EXPECT_TRUE(log.contains("[Murmelink] Translate session configured"));
    // The last event's "error" is a plain string and not an object with a message, hence the
    // fallback text.
    EXPECT_TRUE(log.contains("[Murmelink] Translate API error: Unknown error"));
    // A completed utterance while the microphone is on ends nothing.
    EXPECT_TRUE(engine->isTranscribing());
    EXPECT_TRUE(audio()->isRunning());
}

// The finished "Hola is hello." has 14 characters and the trimmed partial "And the rest" has 12;
// with the joining space that makes the 27 in the log.
TEST_F(OpenAITranslateEngineTest, WithoutEventsAfterTheStopItEndsAtThreeSecondsWithThePartialPromoted)
{
    ASSERT_EQ(start(), std::nullopt);
    auto& session = connection();
    deliver(session, {outputDone("Hola is hello."), outputDelta("And the"), outputDelta(" rest ")});
    // Puts the events clearly before the stop. The T0 stamp checked below includes this second.
    clock.advance(1000ms);
    log.clear();
    // Audio events and errors after the stop do not count as the service speaking.
    const auto text = runStop([&](int tick) {
        // Tick 10 is 0.45 s into the stop. If the audio event or the marker's error counted, the
        // exit for a stop without events could not be taken at 3.0 s.
        if (tick == 10) {
            deliver(session, {jsonText({{"type", "session.output_audio.delta"}, {"delta", "AAAA"}})});
        }
    });
    EXPECT_EQ(text, "Hola is hello. And the rest");
    EXPECT_NEAR(fakeSeconds() - stopBegan, 3.0, 1e-9);
    EXPECT_EQ(stopLines(),
        (QStringList {"[Murmelink][translate-stop] T0 stop pressed @ 1767603601.0",
            "[Murmelink][translate-stop] T2 no events in 3.0s — exit:no-post-stop-events",
            "[Murmelink][translate-stop] partial promoted to final (len=12)",
            "[Murmelink][translate-stop] T3 finalText.length=27 totalStopElapsed=3.000s"}));
    EXPECT_TRUE(log.contains("[Murmelink] OpenAI Translate engine stopped"));
    // Silence every 0.2 s from the first tick on: 0.05, 0.25, ... 2.85 s.
    ASSERT_EQ(silenceArrivals.size(), 15u);
    // The next silence would be due at 3.05 s, after the wait has ended, which is why there are
    // 15. The tolerance absorbs rounding in the sums of 0.05 and 0.2.
    for (size_t index = 0; index < silenceArrivals.size(); ++index) {
        EXPECT_NEAR(silenceArrivals[index] - stopBegan, 0.05 + 0.2 * double(index), 1e-9) << index;
    }
    // The close reaches the server after the stop has returned. Code 1000 is the normal closure of
    // the WebSocket protocol.
    ASSERT_TRUE(waitUntil([&] { return session.isDisconnected; }));
    EXPECT_EQ(session.closeCode, 1000);
    EXPECT_FALSE(audio()->isRunning());

    log.clear();
    // A repeated stop does not hand out the promoted text again; it gives nothing and logs a
    // single line.
    EXPECT_EQ(stop(), std::nullopt);
    EXPECT_EQ(log.lines(), QStringList {"[Murmelink] OpenAI Translate engine already stopped"});
}

// An output delta after the stop replaces the 3 s limit for a silent service with a watch that
// ends once neither stream has moved for 1.5 s.
TEST_F(OpenAITranslateEngineTest, AnOutputDeltaAfterTheStopWaitsUntilBothStreamsAreQuiet)
{
    ASSERT_EQ(start(), std::nullopt);
    auto& session = connection();
    deliver(session, {outputDone("First.")});
    clock.advance(1000ms);
    log.clear();
    const auto text = runStop([&](int tick) {
        if (tick == 5) {
            deliver(session, {outputDelta("Second")});
        }
        if (tick == 12) {
            // The spoken-language transcript still moves: the quiet watch starts over.
            deliver(session, {inputDelta});
        }
    });
    EXPECT_EQ(text, "First. Second");
    // The delta came at 0.20 s, the input event at 0.55 s; quiet for 1.5 s at 2.05 s.
    EXPECT_NEAR(fakeSeconds() - stopBegan, 2.05, 1e-9);
    // `mid(1)` skips the T0 line. The delta sent at 0.20 s is noticed by the tick at 0.25 s, and
    // the 11 silences are those from 0.05 s to 2.05 s. At the end the output has been quiet for
    // 2.05 - 0.20 = 1.85 s.
    EXPECT_EQ(stopLines().mid(1),
        (QStringList {"[Murmelink][translate-stop] first post-stop output delta @+0.250s — watching for "
                      "both-streams-quiet or done",
            "[Murmelink][translate-stop] T2 both streams quiet (in:+1.50s out:+1.85s), silenceChunks=11 — "
            "exit:both-streams-quiet",
            "[Murmelink][translate-stop] partial promoted to final (len=6)",
            "[Murmelink][translate-stop] T3 finalText.length=13 totalStopElapsed=2.050s"}));
}

// Tick 7 sends both events at 0.30 s and the tick at 0.35 s sees them, with no quiet period to
// wait out. The done event has already turned the partial into finished text, so no promotion is
// logged and "Half a sen" does not appear a second time.
TEST_F(OpenAITranslateEngineTest, ADoneEventAfterTheStopEndsTheWaitWithoutPromotion)
{
    ASSERT_EQ(start(), std::nullopt);
    auto& session = connection();
    deliver(session, {outputDelta("Half a sen")});
    clock.advance(1000ms);
    log.clear();
    const auto text = runStop([&](int tick) {
        if (tick == 7) {
            deliver(session, {outputDelta("tence"), outputDone("Half a sentence.")});
        }
    });
    EXPECT_EQ(text, "Half a sentence.");
    EXPECT_NEAR(fakeSeconds() - stopBegan, 0.35, 1e-9);
    EXPECT_EQ(stopLines().mid(1),
        (QStringList {"[Murmelink][translate-stop] first post-stop output delta @+0.350s — watching for "
                      "both-streams-quiet or done",
            "[Murmelink][translate-stop] T2 .done event received — exit:done",
            "[Murmelink][translate-stop] T3 finalText.length=16 totalStopElapsed=0.350s"}));
}

// The setting is clamped, so 20 gives 12 s and 1 gives 3 s. Silence stops after 25 chunks, the
// last at 0.05 + 24 * 0.2 = 4.85 s, so the 8 s and 12 s waits both count 25, while the 3 s wait
// ends after 15.
TEST_F(OpenAITranslateEngineTest, TheHardCapIsTheSettingWithinThreeToTwelveSeconds)
{
    struct Case {
        double setting;
        QString logged;
        double seconds;
        size_t silences;
    };
    const Case cases[] = {
        {20, "12.0", 12.0, 25},
        {1, "3.0", 3.0, 15},
        {8, "8.0", 8.0, 25},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.setting);
        settings.setTranslateStopWaitSeconds(testCase.setting);
        ASSERT_EQ(start(), std::nullopt);
        auto& session = connection();
        silenceArrivals.clear();
        log.clear();
        // Events of the spoken language alone keep the wait going to the end.
        const auto text = runStop([&](int tick) {
            if (tick == 2) {
                // One event at 0.05 s rules out the exit for a service that says nothing, and
                // without an output delta the quiet watch does not begin. Only the hard cap is
                // left, even at 3.0 s where both limits coincide.
                deliver(session, {inputDelta});
            }
        });
        // With nothing accumulated the stop returns no text at all, not an empty string.
        EXPECT_EQ(text, std::nullopt);
        EXPECT_NEAR(fakeSeconds() - stopBegan, testCase.seconds, 1e-9);
        EXPECT_TRUE(log.contains(QStringLiteral("[Murmelink][translate-stop] T2 hardCap (%1s) hit, silenceChunks=%2 — "
                                                "exit:hard-cap")
                                     .arg(testCase.logged)
                                     .arg(testCase.silences)));
        EXPECT_TRUE(
            log.contains("[Murmelink][translate-stop] no trailing partial, returning accumulated only (len=0)"));
        EXPECT_EQ(silenceArrivals.size(), testCase.silences);
    }
    // No time compares as greater than or equal to NaN, so a wait with such a cap would not end by
    // it; the lower bound is used in its place.
    EXPECT_EQ(OpenAITranslateEngine::stopHardCap(std::nan("")), 3.0);
    EXPECT_EQ(OpenAITranslateEngine::stopHardCap(-4), 3.0);
    EXPECT_EQ(OpenAITranslateEngine::stopHardCap(4.5), 4.5);
}

// The stop's wait goes on to its own end when the connection is lost under it (a loss
// during the dictation is in CloudSessionEndTest).
TEST_F(OpenAITranslateEngineTest, ALostConnectionDuringTheStopDoesNotEndItsWait)
{
    ASSERT_EQ(start(), std::nullopt);
    auto& session = connection();
    deliver(session, {outputDelta("Unfinished")});
    clock.advance(1000ms);
    log.clear();
    const auto text = runStop([&](int tick) {
        if (tick == 3) {
            session.abort();
            // Waits until the engine has noticed the loss, so that the silences after this point
            // fail to go out.
            ASSERT_TRUE(waitUntil(
                [&] { return !log.linesStartingWith("[Murmelink] Translate WebSocket receive error: ").isEmpty(); }));
        }
    });
    // The ticks went on to the no-event exit; the silence that could no longer go out
    // says so.
    EXPECT_EQ(text, "Unfinished");
    EXPECT_NEAR(fakeSeconds() - stopBegan, 3.0, 1e-9);
    EXPECT_TRUE(log.contains("[Murmelink][translate-stop] T2 no events in 3.0s — exit:no-post-stop-events"));
    // The connection goes at 0.10 s, after the silence of 0.05 s was sent. Of the 15 silences in a
    // 3 s wait, the other 14 each log an error.
    const QStringList sendErrors = log.linesStartingWith("[Murmelink] WebSocket send error: ");
    EXPECT_EQ(sendErrors.size(), 14);
    EXPECT_TRUE(sendErrors.first().startsWith("[Murmelink] WebSocket send error: lost the connection ("))
        << sendErrors.first().toStdString();
    // A loss during the stop is not passed on as an end of the session, since the stop itself
    // delivers the text.
    EXPECT_TRUE(endReasons.isEmpty());
}

TEST_F(OpenAITranslateEngineTest, AFailedCaptureStartClosesTheSocket)
{
    // The helper's own fatal failures would leave only the helper; this wrapper ends the test as
    // well.
    ASSERT_NO_FATAL_FAILURE(failTheCaptureStartAfterConnecting());
    EXPECT_EQ(stop(), std::nullopt);
}

}  // namespace
