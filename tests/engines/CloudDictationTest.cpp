// Whole dictations through the dictation manager with each cloud engine chosen in the
// settings, the manager made as the program makes it, and a local server speaking each
// service's protocol.

#include "CloudEngineFixture.h"

#include "engines/DeepgramEngine.h"
#include "engines/ElevenLabsScribeRealtimeEngine.h"
#include "engines/OpenAIRealtimeEngine.h"
#include "engines/OpenAITranslateEngine.h"
#include "support/FakeDictationServices.h"
#include "support/TaskOutcome.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>

namespace {

using quillorna::STTEngineType;
using testing_support::CloudServiceFixture;
using testing_support::deepgramResults;
using testing_support::jsonText;
using testing_support::LocalWebSocketServer;

QString scribeMessage(const QString& type, const QString& text)
{
    return jsonText({{"message_type", type}, {"text", text}});
}

// The OpenAI services: the transcription hears "hello" in the first audio and "hello world"
// once the audio is committed; the translation says "hello" in the first audio and "hello
// world" once the stop's silence comes.
void answerOpenAI(LocalWebSocketServer::Connection& session, const QJsonObject& message)
{
    // One handler serves both OpenAI services, and only the path of the connection tells them
    // apart.
    const bool isTranslation = session.url.path().endsWith("/translations");
    const QString type = message.value("type").toString();
    // Matching the end of the type accepts the plain name as well as one with a prefix such as
    // "session.".
    const bool isAudio = type.endsWith("input_audio_buffer.append");
    // The count includes the message being answered. An OpenAI session opens with its
    // configuration, so the first audio is message 2, not 1 as with the other services.
    const bool isFirstAudio = isAudio && session.messages.size() == 2;
    if (!isTranslation) {
        if (type == "input_audio_buffer.commit") {
            session.sendText(jsonText({{"type", "conversation.item.input_audio_transcription.completed"},
                {"item_id", "i1"}, {"transcript", "hello world"}}));
        } else if (isFirstAudio) {
            session.sendText(jsonText({{"type", "conversation.item.input_audio_transcription.delta"}, {"item_id", "i1"},
                {"delta", "hello"}}));
        }
        return;
    }
    // The decoded audio must be exactly 9600 zero bytes; a block of another length, or with a
    // single other byte, counts as speech. This is tested before the first-audio case, so a
    // session that starts with such a block gets the final text at once.
    const bool isSilence
        = isAudio && QByteArray::fromBase64(message.value("audio").toString().toLatin1()) == QByteArray(9600, '\0');
    if (isSilence) {
        session.sendText(jsonText({{"type", "session.output_transcript.done"}, {"transcript", "hello world"}}));
    } else if (isFirstAudio) {
        session.sendText(jsonText({{"type", "session.output_transcript.delta"}, {"delta", "hello"}}));
    }
}

class CloudDictationTest : public CloudServiceFixture, protected testing_support::FakeDictationServices
{
protected:
    // The fake services are built on the defaults and clock of CloudServiceFixture. That base must
    // stay first in the class's base list, because bases are constructed in that order.
    CloudDictationTest()
        : FakeDictationServices(defaults, clock)
    {
    }

    void SetUp() override
    {
        CloudServiceFixture::SetUp();
        // Saving a key is asynchronous, so each save is awaited and checked before a dictation can
        // look for the key. The OpenAI key is planted straight into the store, under the account
        // the language model uses.
        ASSERT_TRUE(
            testing_support::awaited(quillorna::DeepgramEngine::saveAPIKey(QStringLiteral("deepgram-key"), keys))
                .saved);
        ASSERT_TRUE(testing_support::awaited(
            quillorna::ElevenLabsScribeRealtimeEngine::saveAPIKey(QStringLiteral("scribe-key"), keys))
                        .saved);
        keys.plant(quillorna::apiKeys::appService(), quillorna::apiKeys::languageModelAccount("openai"),
            QStringLiteral("openai-key"));
        rebuildManager();
        server.onMessage = [this](LocalWebSocketServer::Connection& session,
                               const LocalWebSocketServer::Message& message) { answer(session, message); };
    }

    // The manager made as the program makes it, on the current endpoints.
    void rebuildManager()
    {
        // The old manager goes first, together with the engines it was given, so that two sets of
        // engines never share the one capture. A test that changes the endpoints calls this again
        // afterwards.
        manager.reset();
        quillorna::DictationManager::Engines engines;
        engines.deepgram = std::make_unique<quillorna::DeepgramEngine>(capture, settings, keys, clock, endpoints);
        engines.elevenLabsScribe
            = std::make_unique<quillorna::ElevenLabsScribeRealtimeEngine>(capture, settings, keys, clock, endpoints);
        engines.openAIRealtime
            = std::make_unique<quillorna::OpenAIRealtimeEngine>(capture, settings, keys, clock, endpoints);
        engines.openAITranslate
            = std::make_unique<quillorna::OpenAITranslateEngine>(capture, settings, keys, clock, endpoints);
        manager = makeManager(settings, std::move(engines));
    }

    // The engines were built on the fixture's capture, settings, keys and clock, so they go while
    // those still exist. If SetUp() failed before building a manager, the reset does nothing.
    void TearDown() override { manager.reset(); }

    // Both services hear "hello" in the first audio and "hello world" once told to finish.
    static void answer(LocalWebSocketServer::Connection& session, const LocalWebSocketServer::Message& message)
    {
        // The prefix covers both "/v1/realtime" and "/v1/realtime/translations". The Scribe path,
        // "/v1/speech-to-text/realtime", does not start with it and goes on to the code below.
        if (session.url.path().startsWith("/v1/realtime")) {
            answerOpenAI(session, testing_support::parsed(message));
            return;
        }
        const bool isDeepgram = session.url.path() == "/v1/listen";
        const QJsonObject json = QJsonDocument::fromJson(message.payload).object();
        // Deepgram gets its audio as binary messages and its commands as JSON text; Scribe gets
        // both as JSON. A binary payload does not parse, which leaves an empty object here and so
        // no finish command.
        const bool isAudio = isDeepgram ? message.isBinary : json.value("message_type") == "input_audio_chunk";
        const bool isFinish = isDeepgram ? json.value("type") == "CloseStream" : json.value("commit").toBool();
        // Finishing is tested first because a Scribe message can be an audio chunk and carry the
        // commit flag at once; it must then bring the final text, even as the first message.
        if (isFinish) {
            session.sendText(isDeepgram ? deepgramResults("hello world", true)
                                        : scribeMessage("committed_transcript", "hello world"));
        } else if (isAudio && session.messages.size() == 1) {
            session.sendText(
                isDeepgram ? deepgramResults("hello", false) : scribeMessage("partial_transcript", "hello"));
        }
    }

    // Settled does not mean dictating: the tests of a refused key and an unreachable relay pass
    // through here too. A test that needs a running dictation checks isDictating() itself.
    void startDictation()
    {
        EXPECT_TRUE(testing_support::startAndWaitUntilSettled(
            *manager, [](const std::function<bool()>& settled) { return waitUntil(settled); }));
    }

    // Waits for "Ready" as well as for the end of the dictation, so callers can look at the
    // delivered text right away. Tests whose dictation failed with nothing heard call the manager
    // directly and wait only for isDictating() to turn false.
    void stopDictation()
    {
        manager->stopDictation();
        EXPECT_TRUE(waitUntil([&] { return !manager->isDictating() && manager->statusText() == "Ready"; }));
    }

    std::unique_ptr<quillorna::DictationManager> manager;
};

TEST_F(CloudDictationTest, TheEngineChosenInTheSettingsTakesTheDictation)
{
    // The key is the whole header value as the service expects it: Deepgram wants "Token " before
    // it, OpenAI "Bearer ", and Scribe the bare key in a header of its own.
    struct Case {
        STTEngineType type;
        QString path;
        QByteArray keyHeader;
        QByteArray key;
        QString listening;
    };
    const Case cases[] = {
        {STTEngineType::deepgram, "/v1/listen", "authorization", "Token deepgram-key",
            "Listening (Deepgram Nova-3)..."},
        {STTEngineType::elevenLabsScribe, "/v1/speech-to-text/realtime", "xi-api-key", "scribe-key",
            "Listening (ElevenLabs Scribe v2 Realtime)..."},
        {STTEngineType::openAIRealtime, "/v1/realtime", "authorization", "Bearer openai-key",
            "Listening (OpenAI Realtime (cloud))..."},
    };
    // One manager serves all three rounds without being rebuilt, so a changed engine setting has
    // to take effect at the next start.
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.path.toStdString());
        settings.setSelectedEngine(testCase.type);
        startDictation();
        ASSERT_TRUE(manager->isDictating()) << manager->statusText().toStdString();
        EXPECT_EQ(manager->statusText(), testCase.listening);
        auto& session = connection();
        EXPECT_EQ(session.url.path(), testCase.path);
        EXPECT_EQ(session.headers.value(testCase.keyHeader), testCase.key);

        speak(3);
        ASSERT_TRUE(waitUntil([&] { return manager->currentTranscription() == "hello"; }));
        stopDictation();
        // The list grows over the rounds, so each looks at its last entry; the count of 3 after
        // the loop shows that no round delivered twice or not at all.
        EXPECT_EQ(delivery.inserted.last(), "hello world");
        EXPECT_FALSE(audio()->isRunning());
        // The reference to the session is used until here, and the next round starts only after
        // this connection has ended.
        ASSERT_TRUE(waitUntil([&] { return session.isDisconnected; }));
    }
    EXPECT_EQ(delivery.inserted.size(), 3);
}

TEST_F(CloudDictationTest, ATranslatingProfileDictatesThroughTheLiveTranslation)
{
    // The engine setting is the same as for plain OpenAI dictation; the profile alone moves the
    // dictation to the translation path.
    settings.setSelectedEngine(STTEngineType::openAIRealtime);
    activeProfile = testing_support::liveTranslationProfile();
    startDictation();
    ASSERT_TRUE(manager->isDictating()) << manager->statusText().toStdString();
    auto& session = connection();
    EXPECT_EQ(session.url.path(), "/v1/realtime/translations");
    // The connection can be open before its first message has arrived, and front() must not be
    // called on an empty list.
    ASSERT_TRUE(waitUntil([&] { return !session.messages.empty(); }));
    // The whole audio object is compared, so a missing language fails the test and so does an
    // additional entry.
    EXPECT_EQ(QJsonDocument::fromJson(session.messages.front().payload)
                  .object()
                  .value("session")
                  .toObject()
                  .value("audio")
                  .toObject(),
        (QJsonObject {{"output", QJsonObject {{"language", "en"}}}, {"input", QJsonObject {{"language", "es"}}}}));

    speak(3);
    ASSERT_TRUE(waitUntil([&] { return manager->currentTranscription() == "hello"; }));
    // The stop's first silence brings the last words, within the first tick.
    manager->stopDictation();
    // The closing silence is sent on ticks of the test's clock, so the clock has to be driven
    // here; the stopDictation() helper does not do that explicitly.
    ASSERT_TRUE(driveClockUntil([&] { return !manager->isDictating() && manager->statusText() == "Ready"; }));
    // Already in the written language: neither the language model nor a translator ran.
    EXPECT_EQ(delivery.inserted, QStringList {"hello world"});
    EXPECT_FALSE(audio()->isRunning());
}

TEST_F(CloudDictationTest, WithoutAnOpenAIKeyAnUnreachableRelayEndsTheDictationWithTheReason)
{
    keys.remove(quillorna::apiKeys::appService(), quillorna::apiKeys::languageModelAccount("openai"));
    // Listening for a moment yields a port that was free; once closed, nobody answers there and
    // the connection is refused. The port is read before close(), since a server that no longer
    // listens reports port 0.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    endpoints.relay = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort()));
    closed.close();
    rebuildManager();
    settings.setSelectedEngine(STTEngineType::openAIRealtime);

    // Every status is recorded because "Listening" may be replaced by the error before a polling
    // wait sees it.
    QStringList statuses;
    manager->onStateChanged = [&] { statuses.append(manager->statusText()); };
    startDictation();
    // Only the start is compared: what follows the parenthesis is the cause of the network
    // failure, whose wording is not fixed here.
    const QString reasonStart
        = QStringLiteral("Error: No OpenAI key is stored, and the relay service could not be reached (");
    ASSERT_TRUE(waitUntil([&] { return manager->statusText().startsWith(reasonStart); }))
        << manager->statusText().toStdString();
    EXPECT_TRUE(statuses.contains("Listening (OpenAI Realtime (cloud))...")) << statuses.join(" | ").toStdString();
    EXPECT_FALSE(audio()->isRunning());
    EXPECT_TRUE(log.contains("[Murmelink][realtime] route=proxy"));
    manager->stopDictation();
    EXPECT_TRUE(waitUntil([&] { return !manager->isDictating(); }));
    // Gives a late delivery the chance to show up before the checks that nothing was inserted and
    // that the local server was never contacted.
    settle();
    EXPECT_TRUE(delivery.inserted.isEmpty());
    EXPECT_TRUE(server.connections().empty());
    // The callback refers to the local list, and the manager lives on until TearDown().
    manager->onStateChanged = nullptr;
}

TEST_F(CloudDictationTest, AServiceThatEndsTheSessionShowsWhyAndTheStopDeliversWhatWasHeard)
{
    settings.setSelectedEngine(STTEngineType::deepgram);
    startDictation();
    auto& session = connection();
    session.sendText(deepgramResults("heard so far", true));
    ASSERT_TRUE(waitUntil([&] { return manager->currentTranscription() == "heard so far"; }));
    // 1008 is the WebSocket close code for a policy violation. Both the code and the reason text
    // must reach the user in the status.
    session.close(1008, "DATA-0000");
    ASSERT_TRUE(waitUntil(
        [&] { return manager->statusText() == "Error: Deepgram closed the connection (code 1008: DATA-0000)."; }));
    // The error stops the microphone but not the dictation: the heard text is kept until the user
    // stops, and that stop delivers it.
    EXPECT_TRUE(manager->isDictating());
    EXPECT_FALSE(audio()->isRunning());
    stopDictation();
    EXPECT_EQ(delivery.inserted, QStringList {"heard so far"});
}

TEST_F(CloudDictationTest, ADroppedConnectionStillDeliversThePartialTheUserWasShown)
{
    // How each service says a final text and the text of an utterance still under way.
    struct Service {
        const char* name;
        STTEngineType type;
        // Both OpenAI rows have the same engine type, so this flag is what selects the
        // translation.
        bool translates;
        std::function<QString(const QString&)> final;
        std::function<QString(const QString&)> partial;
    };
    const Service services[] = {
        {"Deepgram", STTEngineType::deepgram, false, [](const QString& text) { return deepgramResults(text, true); },
            [](const QString& text) { return deepgramResults(text, false); }},
        {"ElevenLabs Scribe", STTEngineType::elevenLabsScribe, false,
            [](const QString& text) { return scribeMessage("committed_transcript", text); },
            [](const QString& text) { return scribeMessage("partial_transcript", text); }},
        {"OpenAI Realtime", STTEngineType::openAIRealtime, false,
            [](const QString& text) {
                return jsonText({{"type", "conversation.item.input_audio_transcription.completed"}, {"item_id", "i1"},
                    {"transcript", text}});
            },
            [](const QString& text) {
                // The partial has another item id than the finals, so it stands for a new
                // utterance and not for a change to the completed one.
                return jsonText({{"type", "conversation.item.input_audio_transcription.delta"}, {"item_id", "i2"},
                    {"delta", text}});
            }},
        {"OpenAI translation", STTEngineType::openAIRealtime, true,
            [](const QString& text) {
                return jsonText({{"type", "session.output_transcript.done"}, {"transcript", text}});
            },
            [](const QString& text) {
                return jsonText({{"type", "session.output_transcript.delta"}, {"delta", text}});
            }},
    };
    struct Case {
        QStringList finals;
        QString partial;
        QString delivered;
    };
    // Finals and partial are joined by single spaces: "First sentence." and "second part" give
    // "First sentence. second part". Without finals the partial stands alone, with no space before
    // it.
    const Case cases[] = {
        {{"First sentence."}, "second part", "First sentence. second part"},
        {{"Good morning.", "Nice day."}, "How are", "Good morning. Nice day. How are"},
        {{}, "only this", "only this"},
    };
    // The scripted "hello" answers would mix with the texts sent below, so the server answers
    // nothing by itself here.
    server.onMessage = nullptr;
    for (const Service& service : services) {
        settings.setSelectedEngine(service.type);
        // The profile is not set back afterwards, so the translating service has to stay the last
        // row; one placed after it would run with the translating profile.
        if (service.translates) {
            activeProfile = testing_support::liveTranslationProfile();
        }
        for (const Case& testCase : cases) {
            SCOPED_TRACE(QStringLiteral("%1: %2").arg(service.name, testCase.delivered).toStdString());
            startDictation();
            ASSERT_TRUE(manager->isDictating()) << manager->statusText().toStdString();
            auto& session = connection();
            for (const QString& text : testCase.finals) {
                session.sendText(service.final(text));
            }
            session.sendText(service.partial(testCase.partial));
            // The connection may drop only after everything sent has been shown; otherwise the
            // test could lose the partial on the way.
            ASSERT_TRUE(waitUntil([&] { return manager->currentTranscription() == testCase.delivered; }))
                << manager->currentTranscription().toStdString();
            // Drops the connection without a closing handshake, so the engine gets neither a close
            // code nor a final text for the partial.
            session.abort();
            ASSERT_TRUE(waitUntil([&] { return manager->statusText().startsWith("Error: "); }));
            stopDictation();
            ASSERT_FALSE(delivery.inserted.isEmpty());
            EXPECT_EQ(delivery.inserted.last(), testCase.delivered);
        }
    }
}

TEST_F(CloudDictationTest, ARefusedKeyEndsTheDictationWithTheReason)
{
    // The refusal comes as the HTTP answer to the handshake, so no WebSocket session opens and
    // connection() is not used in this test.
    server.refuseHandshakes(401, "Unauthorized");
    settings.setSelectedEngine(STTEngineType::elevenLabsScribe);
    startDictation();
    ASSERT_TRUE(waitUntil([&] {
        return manager->statusText() == "Error: ElevenLabs Scribe refused the connection (HTTP 401 Unauthorized).";
    }));
    EXPECT_FALSE(audio()->isRunning());
    // Nothing was heard, so this stop has only to end the dictation and must insert nothing.
    manager->stopDictation();
    EXPECT_TRUE(waitUntil([&] { return !manager->isDictating(); }));
    EXPECT_TRUE(delivery.inserted.isEmpty());
}

}  // namespace
