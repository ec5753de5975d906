/*
 * Puts the ElevenLabs Scribe engine through whole dictations against a local WebSocket server,
 * scripted audio hardware and a fake clock. Audio leaves as base64 in JSON chunks, and text comes
 * back as partials that replace one another and commits that are kept. A stop sends the remaining
 * audio and then an empty chunk with commit set; it ends on the next committed text, on a fatal
 * message, or after eight seconds of fake time. The helpers build the service's messages and
 * recognize that final commit, which a test's handler has to be ready to answer before the stop is
 * called.
 */
#include "CloudEngineFixture.h"

#include "engines/ElevenLabsScribeRealtimeEngine.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

namespace {

using namespace std::chrono_literals;
using quillorna::ElevenLabsScribeModel;
using quillorna::ElevenLabsScribeRealtimeEngine;
using quillorna::GlossaryEntry;
using testing_support::CloudEngineFixture;
using testing_support::jsonText;
using testing_support::LocalWebSocketServer;
using testing_support::parsed;

// Scribe messages differ in their type and in one field that matters, so this serves for
// transcripts and for errors alike.
QString message(const QString& type, const QString& field, const QString& value)
{
    return jsonText({{"message_type", type}, {field, value}});
}

QString partial(const QString& text)
{
    return message("partial_transcript", "text", text);
}

// The type can be changed because the service has a second committed message, with timestamps,
// that the engine must treat the same way.
QString committed(const QString& text, const QString& type = "committed_transcript")
{
    return message(type, "text", text);
}

bool isFinalCommit(const LocalWebSocketServer::Message& received)
{
    // Ordinary chunks carry "commit" too, set to false, so the value decides and not the presence
    // of the field. Anything that is not a true boolean reads as false.
    return !received.isBinary && parsed(received).value("commit").toBool();
}

GlossaryEntry entry(const QString& canonical, QStringList aliases = {})
{
    GlossaryEntry glossaryEntry;
    glossaryEntry.canonical = canonical;
    // The list is taken by value and moved in, so a caller's temporary is not copied.
    glossaryEntry.aliases = std::move(aliases);
    return glossaryEntry;
}

class ElevenLabsScribeEngineTest : public CloudEngineFixture<ElevenLabsScribeRealtimeEngine>
{
protected:
    // The server answers the stop's final commit with `answer` (nothing when empty).
    void answerCommitWith(const QString& answer)
    {
        // Captured by value, as the handler runs long after this call. An empty answer means
        // silence, whereas committed("") is a JSON text and is sent, as a commit without words.
        server.onMessage
            = [answer](LocalWebSocketServer::Connection& connection, const LocalWebSocketServer::Message& received) {
                  if (isFinalCommit(received) && !answer.isEmpty()) {
                      connection.sendText(answer);
                  }
              };
    }
};

TEST_F(ElevenLabsScribeEngineTest, TheRealtimeUrlCarriesTheSettingsAndTheLanguageOfTheHint)
{
    // This part is the same for every hint; the language and the key terms are appended after it.
    const QString fixed = "model_id=scribe_v2_realtime&audio_format=pcm_16000&commit_strategy=vad"
                          "&vad_silence_threshold_secs=1.5&vad_threshold=0.4&inactivity_timeout=180&no_verbatim=false";
    struct Case {
        std::optional<QString> hint;
        QString languageItem;
    };
    // Without a usable hint the language item is left out altogether, so the service is not given
    // one. "-en" is not such a case: nothing stands before its hyphen, so the item is there with
    // an empty value. "yue" is cut to "yu".
    const Case cases[] = {
        {std::nullopt, ""},
        {"", ""},
        {"  \n", ""},
        {"AuTo", ""},
        {"de-DE", "&language_code=de"},
        {"EN", "&language_code=en"},
        {"pt_BR", "&language_code=pt"},
        {"yue", "&language_code=yu"},
        {"-en", "&language_code="},
    };
    const QUrl endpoint("wss://api.example.test");
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.hint.value_or("<none>").toStdString());
        const QUrl url = ElevenLabsScribeRealtimeEngine::realtimeURL(
            endpoint, ElevenLabsScribeModel::scribeV2Realtime, testCase.hint, {});
        ASSERT_TRUE(url.isValid());
        EXPECT_EQ(url.toString(QUrl::RemoveQuery), "wss://api.example.test/v1/speech-to-text/realtime");
        EXPECT_EQ(url.query(QUrl::FullyEncoded), fixed + testCase.languageItem);
    }
    // Terms are escaped whole: a plus stays a plus, a space and an ampersand stay in the term.
    const QUrl withTerms = ElevenLabsScribeRealtimeEngine::realtimeURL(
        endpoint, ElevenLabsScribeModel::scribeV2Realtime, std::nullopt, {"C++", "Q&A", "naïve café"});
    // Each term is an item of its own under the same key. A bare plus could be read as a space, so
    // "C++" becomes "C%2B%2B", and "é" is written as its two UTF-8 bytes, "%C3%A9".
    EXPECT_EQ(withTerms.query(QUrl::FullyEncoded),
        fixed + "&keyterms=C%2B%2B&keyterms=Q%26A&keyterms=na%C3%AFve%20caf%C3%A9");
}

TEST_F(ElevenLabsScribeEngineTest, TheVocabularyGoesAlongAsKeyTermsOnlyWhenTheSettingAllowsIt)
{
    // The blank entry is dropped, and the alias "cooper nettys" does not become a term. Longer
    // terms are cut to 20 characters as a reader counts them: "Supercalifragilisticexpi" loses its
    // last four, and the family emoji counts as one, which leaves room for " family emoji stays".
    QList<GlossaryEntry> glossary {entry("   "), entry("Kubernetes", {"cooper nettys"}),
        entry("Supercalifragilisticexpi"), entry("👩‍👩‍👧‍👦 family emoji stays whole")};
    // Enough entries to go past the limit on the number of terms.
    for (int index = 0; index < 60; ++index) {
        glossary.append(entry(QStringLiteral("term%1").arg(index)));
    }
    const QStringList terms = quillorna::scribeKeyterms(glossary);
    ASSERT_EQ(terms.size(), 50);
    EXPECT_EQ(terms.mid(0, 4),
        (QStringList {"Kubernetes", "Supercalifragilistic", "👩‍👩‍👧‍👦 family emoji stays", "term0"}));
    // Three of the first four entries survive, so the limit of 50 leaves room for 47 more, term0
    // to term46.
    EXPECT_EQ(terms.last(), "term46");

    settings.setGlossary(glossary);
    for (bool allowed : {false, true}) {
        SCOPED_TRACE(allowed);
        settings.setElevenLabsScribeUseKeyterms(allowed);
        ASSERT_EQ(start(), std::nullopt);
        // The key repeats once per term, so all its values are read, decoded back to the plain
        // terms.
        const QStringList sent = QUrlQuery(connection().url).allQueryItemValues("keyterms", QUrl::FullyDecoded);
        EXPECT_EQ(sent, allowed ? terms : QStringList());
    }
    // The setting is still on from the last pass, so this shows that an empty vocabulary leaves
    // the item out instead of sending it empty.
    settings.setGlossary({});
    ASSERT_EQ(start(), std::nullopt);
    EXPECT_FALSE(QUrlQuery(connection().url).hasQueryItem("keyterms"));
}

TEST_F(ElevenLabsScribeEngineTest, TheMicrophoneStreamsAsBase64ChunksWithTheKeyAsStored)
{
    // The region is dropped on the way into the URL, so "fr-CA" arrives as "fr".
    engine->inputLanguageHint = QStringLiteral("fr-CA");
    ASSERT_EQ(start(), std::nullopt);
    auto& session = connection();
    EXPECT_EQ(session.headers.value("xi-api-key"), "test-key");
    EXPECT_EQ(QUrlQuery(session.url).queryItemValue("language_code"), "fr");
    EXPECT_EQ(audio()->tapBufferFrames(), 4800);

    speak(10);
    // Ten buffers, ten messages: the engine sends no message of its own before the audio.
    ASSERT_TRUE(waitUntil([&] { return session.messages.size() == 10; }));
    qsizetype total = 0;
    for (const auto& received : session.messages) {
        ASSERT_FALSE(received.isBinary);
        const QJsonObject chunk = parsed(received);
        EXPECT_EQ(chunk.value("message_type").toString(), "input_audio_chunk");
        // Compared as a JSON value, because toBool() would also read a missing or mistyped field
        // as false.
        EXPECT_EQ(chunk.value("commit"), QJsonValue(false));
        EXPECT_EQ(chunk.value("sample_rate"), QJsonValue(16000));
        const QByteArray samples = QByteArray::fromBase64(chunk.value("audio_base_64").toString().toLatin1());
        EXPECT_EQ(samples.size() % 2, 0);
        // A chunk of 100 ms is about 1600 samples of two bytes, so 3200 bytes; the bound allows
        // for uneven blocks.
        EXPECT_GT(samples.size(), 2000);
        total += samples.size();
    }
    // One second at 16 kHz comes to 32000 bytes, and the resampler may still hold back a little of
    // it at this point.
    EXPECT_GT(total, 31000);
    EXPECT_LE(total, 32000);

    // The microphone starts while the key is read, so the steps of the capture and the
    // connection interleave as they go; each keeps its order, within the start's T0 and T2.
    const QStringList startLines {"[Murmelink][scribe-start] T0 begin",
        "[Murmelink][scribe-start] T1 ws connected (+0.000s)",
        "[Murmelink][scribe-start] T2 audio capture started (+0.000s)"};
    // The times read +0.000s because the fake clock has not been moved since the start began.
    EXPECT_EQ(log.linesStartingWith("[Murmelink][scribe-start] "), startLines);
    EXPECT_EQ(log.linesStartingWith("[Murmelink][scribe-audio] "),
        (QStringList {"[Murmelink][scribe-audio] A0 engine created",
            "[Murmelink][scribe-audio] A1 input configured (+0.000s)",
            "[Murmelink][scribe-audio] A2 native format: 48000Hz × 2ch",
            "[Murmelink][scribe-audio] A3 tap installed (+0.000s)",
            "[Murmelink][scribe-audio] A4 engine running (+0.000s)"}));
    // This shorter prefix matches both groups of lines, so the list shows them as they were
    // interleaved. Only its first and last entries have a fixed place.
    const QStringList all = log.linesStartingWith("[Murmelink][scribe-");
    EXPECT_EQ(all.front(), startLines.front());
    EXPECT_EQ(all.back(), startLines.back());
}

TEST_F(ElevenLabsScribeEngineTest, PartialAndCommittedTextMakeUpTheTextSoFar)
{
    ASSERT_EQ(start(), std::nullopt);
    auto& session = connection();
    // Four of these thirteen messages lead to a report. Those without a readable type, with an
    // unknown one or with blank text change nothing, and a repeat of the committed text, as a
    // partial or as a commit, neither reports again nor doubles the text.
    for (const QString& text : {
             QStringLiteral("{\"message_type\":\"session_started\",\"session_id\":\"s\"}"),
             QStringLiteral("not json"),
             QStringLiteral("{\"text\":\"no type\"}"),
             partial("hello"),
             committed("  hello there \n"),
             // The service repeats the committed text as a partial: not shown again.
             partial("hello there"),
             committed("hello there"),
             partial("   "),
             partial("general"),
             QStringLiteral("{\"message_type\":\"insufficient_audio_activity\",\"error\":\"Too quiet\"}"),
             QStringLiteral("{\"message_type\":\"commit_throttled\"}"),
             QStringLiteral("{\"message_type\":\"something_new\",\"text\":\"ignored\"}"),
             committed("kenobi", "committed_transcript_with_timestamps"),
         }) {
        session.sendText(text);
    }
    // JSON in a binary frame is read like a text message and gives the fifth report.
    session.sendBinary(partial("you are").toUtf8());
    ASSERT_TRUE(waitForReports(5));
    // A partial is shown after the committed text, and a commit replaces it. So "general" vanishes
    // when "kenobi" is committed, and "you are" then follows "hello there kenobi".
    EXPECT_EQ(reported,
        (std::vector<Reported> {{"hello", false}, {"hello there", true}, {"hello there general", false},
            {"hello there kenobi", true}, {"hello there kenobi you are", false}}));
    // Where the message has no "error" text its type is used instead, which is why
    // "commit_throttled" stands twice in the second line.
    EXPECT_EQ(log.linesStartingWith("[Murmelink] Scribe"),
        (QStringList {"[Murmelink] Scribe transient (insufficient_audio_activity): Too quiet — continuing",
            "[Murmelink] Scribe transient (commit_throttled): commit_throttled — continuing"}));
    // Neither of these two conditions ends the session.
    EXPECT_TRUE(engine->isTranscribing());
}

TEST_F(ElevenLabsScribeEngineTest, TheStopSendsTheLastAudioThenCommitsAndEndsOnTheAnswer)
{
    struct Case {
        const char* name;
        QString answer;
        std::optional<QString> returned;
    };
    // In the rows with repeated or empty text the answer adds nothing, yet it ends the wait just
    // as new text does.
    const Case cases[] = {
        {"new committed text", committed("last words"), QStringLiteral("earlier last words")},
        {"the same text again", committed("earlier"), QStringLiteral("earlier")},
        {"an empty commit", committed(""), QStringLiteral("earlier")},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // The same text left from an earlier row could otherwise end the wait below before this
        // session had reported anything.
        reported.clear();
        ASSERT_EQ(start(), std::nullopt);
        auto& session = connection();
        session.sendText(committed("earlier"));
        // A commit while capture runs answers no stop.
        session.sendText(committed(""));
        session.sendText(partial("last wor"));
        ASSERT_TRUE(waitUntil([&] { return !reported.empty() && reported.back().text == "earlier last wor"; }));
        // The stop follows without waiting for these buffers to reach the server, so it has to see
        // to it that they go out ahead of the commit.
        for (int buffer = 0; buffer < 3; ++buffer) {
            audio()->deliverFrames(4800);
        }
        answerCommitWith(testCase.answer);
        const double stopBegan = fakeSeconds();
        // The partial "last wor" is gone from each result: the commit that answers the stop takes
        // its place, even when it is empty.
        EXPECT_EQ(stop(), testCase.returned);
        // The answer must end the wait without using any of the eight seconds.
        EXPECT_EQ(fakeSeconds(), stopBegan);
        // Every buffer captured before the stop went out before the commit.
        ASSERT_EQ(session.messages.size(), 4u);
        EXPECT_TRUE(isFinalCommit(session.messages.back()));
        // The final commit is a chunk with empty audio. The whole object is compared, so an extra
        // or missing field would fail too.
        EXPECT_EQ(parsed(session.messages.back()),
            (QJsonObject {{"message_type", "input_audio_chunk"}, {"audio_base_64", ""}, {"commit", true},
                {"sample_rate", 16000}}));
        ASSERT_TRUE(waitUntil([&] { return session.isDisconnected; }));
        EXPECT_EQ(session.closeCode, 1000);
        EXPECT_FALSE(audio()->isRunning());
        // Keeps this row's answer from reaching the next session before its own is installed.
        server.onMessage = nullptr;
    }
}

TEST_F(ElevenLabsScribeEngineTest, WithoutAnAnswerTheStopKeepsTheLastPartialAfterEightSeconds)
{
    struct Case {
        const char* name;
        std::vector<QString> beforeStop;
        size_t reports;
        std::optional<QString> returned;
    };
    // The partial is trimmed and joined to the committed text by one space, so "first." and "
    // second \n" give "first. second". With neither, the stop returns nothing.
    const Case cases[] = {
        {"committed text and a partial", {committed("first."), partial(" second \n")}, 2,
            QStringLiteral("first. second")},
        {"only committed text", {committed("first.")}, 1, QStringLiteral("first.")},
        {"nothing", {}, 0, std::nullopt},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        Connection* const heard = startAndHear(testCase.beforeStop, testCase.reports);
        ASSERT_NE(heard, nullptr);
        auto& session = *heard;
        const double stopBegan = fakeSeconds();
        const auto stopped = launchStop();
        // Waits until the commit has arrived, so that the stop's eight seconds are counted from
        // before the clock moves.
        ASSERT_TRUE(waitUntil([&] { return !session.messages.empty() && isFinalCommit(session.messages.back()); }));
        // 7900 ms must not be enough and 100 ms more must be, which puts the limit at 8 s.
        clock.advance(7900ms);
        settle();
        EXPECT_FALSE(stopped->finished);
        clock.advance(100ms);
        ASSERT_TRUE(waitUntil([&] { return stopped->finished; }));
        // Unlike a Deepgram stop that times out, this one keeps the text that was never confirmed.
        EXPECT_EQ(stopped->text, testCase.returned);
        EXPECT_NEAR(fakeSeconds() - stopBegan, 8.0, 1e-9);
    }
}

TEST_F(ElevenLabsScribeEngineTest, AFatalMessageEndsTheSessionAtOnceAndKeepsTheCommittedText)
{
    ASSERT_EQ(start(), std::nullopt);
    auto& session = connection();
    session.sendText(committed("kept"));
    session.sendText(partial("not committed"));
    // Both texts have to be in before the fatal message, or the stop would have no partial to
    // return.
    ASSERT_TRUE(waitForReports(2));
    session.sendText(message("quota_exceeded", "error", "Character limit reached"));
    ASSERT_TRUE(waitUntil([&] { return !endReasons.isEmpty(); }));
    EXPECT_EQ(
        endReasons, QStringList {"ElevenLabs Scribe ended the session (quota_exceeded): Character limit reached"});
    EXPECT_TRUE(log.contains("[Murmelink] Scribe FATAL error (quota_exceeded): Character limit reached"));
    // Checked before the stop: the message alone ends the transcription and turns the microphone
    // off.
    EXPECT_FALSE(engine->isTranscribing());
    EXPECT_FALSE(audio()->isRunning());
    EXPECT_FALSE(audio()->hasTap());
    ASSERT_TRUE(waitUntil([&] { return session.isDisconnected; }));

    const double stopBegan = fakeSeconds();
    // The partial survives the fatal end and follows the committed text. The session is already
    // over, so no wait is needed.
    EXPECT_EQ(stop(), "kept not committed");
    EXPECT_EQ(fakeSeconds(), stopBegan);
    // The stop found the session ended and so did not ask for a commit.
    EXPECT_TRUE(std::none_of(session.messages.begin(), session.messages.end(), isFinalCommit));
}

TEST_F(ElevenLabsScribeEngineTest, AFatalMessageDuringTheStopEndsTheWaitAndKeepsThePartial)
{
    ASSERT_EQ(start(), std::nullopt);
    auto& session = connection();
    session.sendText(committed("kept"));
    session.sendText(partial("shown"));
    ASSERT_TRUE(waitForReports(2));
    // The fatal message takes the place of the commit's answer, so it arrives while the stop is
    // waiting.
    server.onMessage = [](LocalWebSocketServer::Connection& current, const LocalWebSocketServer::Message& received) {
        if (isFinalCommit(received)) {
            // Without an "error" text the type stands for the message.
            current.sendText(QStringLiteral("{\"message_type\":\"session_time_limit_exceeded\"}"));
        }
    };
    EXPECT_EQ(stop(), "kept shown");
    // The wait was cut short by the message; with the clock standing still, the eight seconds
    // could not have passed.
    EXPECT_EQ(fakeSeconds(), 0);
    EXPECT_TRUE(
        log.contains("[Murmelink] Scribe FATAL error (session_time_limit_exceeded): session_time_limit_exceeded"));
    // The stop was under way: nobody needs to hear why the service ended.
    EXPECT_TRUE(endReasons.isEmpty());
}

TEST_F(ElevenLabsScribeEngineTest, AnInputWithoutRateOrChannelsFailsTheStartWithTheNumbersRead)
{
    // Neither a rate nor a channel count, as the error text below repeats. The format is checked
    // before the audio engine is started.
    hardware.nativeFormat = {0, 0, platform::AudioSampleType::float32};
    EXPECT_EQ(start(),
        "Microphone not ready (got 0Hz × 0ch). If you just switched to a Bluetooth mic (AirPods, headset), wait a "
        "second and try again.");
    EXPECT_TRUE(log.contains("[Murmelink][scribe-audio] A2 native format: 0Hz × 0ch"));
    EXPECT_FALSE(engine->isTranscribing());
    EXPECT_FALSE(engine->hasConnection());
    EXPECT_FALSE(audio()->isRunning());
    // The start was given up before the hardware was asked to run.
    EXPECT_EQ(audio()->startCalls, 0);
    settle();
    // Connecting and capturing go on side by side, so there may be no connection at all by now;
    // one that was made has to be closed again.
    for (const auto& session : server.connections()) {
        EXPECT_TRUE(waitUntil([&] { return session->isDisconnected; }));
    }
}

TEST_F(ElevenLabsScribeEngineTest, AMicrophoneThatTakesLongerThanTenSecondsFailsTheStartAndEndsUpOff)
{
    auto hold = std::make_shared<platform::StartHold>();
    hardware.queueStarts({platform::ScriptedStart::held(hold)});
    const auto started = launchStart();
    // The connection is up while the microphone hangs, so the failed start has a socket to clean
    // up.
    auto& session = connection();
    ASSERT_TRUE(waitUntil([&] { return hardware.startsInProgress() == 1; }));
    // At 9.9 s the start must still be waiting; the 100 ms below reach the limit of ten seconds.
    clock.advance(9900ms);
    settle();
    EXPECT_FALSE(started->finished);
    clock.advance(100ms);
    settle();
    // The start under way is not abandoned: the start returns once it ended.
    EXPECT_FALSE(started->finished);
    // The hardware's start now succeeds, but too late. The result is still the timeout, decided
    // when the ten seconds had passed.
    hold->release();
    ASSERT_TRUE(waitUntil([&] { return started->finished; }));
    EXPECT_EQ(started->failure,
        "Microphone took too long to start. Try switching to a different input device or restarting the app.");
    // The late start succeeded, and its microphone went off again.
    EXPECT_EQ(audio()->startCalls, 1);
    EXPECT_FALSE(audio()->isRunning());
    EXPECT_FALSE(audio()->hasTap());
    EXPECT_FALSE(engine->isTranscribing());
    // The failed start also closes the connection it had opened.
    ASSERT_TRUE(waitUntil([&] { return session.isDisconnected; }));
    // The last step of a successful start must not be logged, even though the microphone did come
    // on in the end.
    EXPECT_FALSE(log.contains("[Murmelink][scribe-start] T2 audio capture started (+10.000s)"));
}

TEST_F(ElevenLabsScribeEngineTest, ACaptureRestartThatFailsLeavesTheSessionWithoutAudioUntilItsStop)
{
    ASSERT_EQ(start(), std::nullopt);
    auto& session = connection();
    session.sendText(committed("before"));
    ASSERT_TRUE(waitForReports(1));
    // A restart tries more than once, so enough failures are queued to use up its attempts.
    for (int attempt = 0; attempt < 5; ++attempt) {
        hardware.queueStarts({platform::ScriptedStart::failing("No audio input device is available.")});
    }
    log.clear();
    // Two restarts overlap on purpose. The second finds the first under way and leaves it the
    // work, so the log shows two entries but one exit.
    auto first = engine->restartCapture();
    auto second = engine->restartCapture();
    // The attempts are spaced out on the fake clock, so it has to be driven forward for the
    // restart to come to its end.
    ASSERT_TRUE(driveClockUntil([&] { return log.contains("[Quillorna][scribe] restartCapture exit"); }));
    EXPECT_EQ(log.linesStartingWith("[Quillorna][scribe] restartCapture"),
        (QStringList {"[Quillorna][scribe] restartCapture enter", "[Quillorna][scribe] restartCapture enter",
            "[Quillorna][scribe] restartCapture already in progress",
            "[Quillorna][scribe] restartCapture failed: No audio input device is available.",
            "[Quillorna][scribe] restartCapture exit"}));
    // Only the capture is lost. The session stays open, so the stop below can still commit and
    // take in the service's last text.
    EXPECT_TRUE(engine->isTranscribing());
    EXPECT_FALSE(engine->isCapturing());
    answerCommitWith(committed("after"));
    EXPECT_EQ(stop(), "before after");
    EXPECT_FALSE(audio()->isRunning());
}

TEST_F(ElevenLabsScribeEngineTest, AKeyOfBlanksCountsAsAKey)
{
    // Two blanks are stored as the key. The engine must not trim them and then refuse to start for
    // want of a key.
    keys.plant(quillorna::apiKeys::appService(), quillorna::apiKeys::elevenLabsAccount(), "  ");
    ASSERT_EQ(start(), std::nullopt);
    auto& session = connection();
    // Sent as stored; HTTP drops the blanks around a header's value on the way.
    ASSERT_TRUE(session.headers.contains("xi-api-key"));
    // The check above shows that the header was sent; an absent one would give an empty value here
    // as well.
    EXPECT_EQ(session.headers.value("xi-api-key"), "");
    // The whole session runs on it: audio out, text back, and the stop's answer, all on
    // the one connection.
    speak(3);
    ASSERT_TRUE(waitUntil([&] { return session.messages.size() == 3; }));
    session.sendText(partial("blank"));
    ASSERT_TRUE(waitForReports(1));
    EXPECT_TRUE(engine->isTranscribing());
    EXPECT_FALSE(session.isDisconnected);
    answerCommitWith(committed("blank key"));
    EXPECT_EQ(stop(), "blank key");
    // A single connection for the whole test: the engine did not reconnect at any point.
    EXPECT_EQ(server.connections().size(), 1u);
}

}  // namespace
