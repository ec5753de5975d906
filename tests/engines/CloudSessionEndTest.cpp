// When a cloud service ends the session during a dictation, one row per engine and way of
// ending: the engine says why once, turns the microphone off at once, and the stop returns
// at once with the final text so far and the partial the user was shown. What each engine
// logs and sends on the way is its row's own check.

#include "CloudServiceMessages.h"

#include <functional>
#include <string>
#include <vector>

namespace {

using quillorna::DeepgramEngine;
using quillorna::ElevenLabsScribeRealtimeEngine;
using quillorna::OpenAIRealtimeEngine;
using quillorna::OpenAITranslateEngine;
using testing_support::CloudEngineFixture;
using testing_support::LocalWebSocketServer;
using testing_support::ServiceMessages;
using Connection = LocalWebSocketServer::Connection;

// One way the service ends the session, and how the engine's reason for it begins.
struct Ending {
    const char* name;
    std::function<void(Connection&)> end;
    // Just a prefix, because a dropped connection puts error text after the opening bracket that
    // the row does not fix. Where the service closes with a code, the whole sentence is known and
    // given.
    QString reasonStart;
};

// The members below are the defaults; an engine's explicit specialization replaces the one it
// needs. The choice is made at compile time from the type parameter, without virtual calls. A
// specialization has to stand before the first use that would instantiate the default.
template <typename Engine> class CloudSessionEndTest : public CloudEngineFixture<Engine>
{
public:
    // Has no default body, like endings(), so an engine added to the type list must specialize
    // both before the test links.
    static std::string name();

protected:
    void SetUp() override
    {
        // The base goes first, since a specialized prepare() writes to the engine.
        CloudEngineFixture<Engine>::SetUp();
        prepare();
    }

    static std::vector<Ending> endings();

    void prepare() { }
    // Just before the service ends the session.
    void beforeTheEnd(Connection&) { this->log.clear(); }
    // Called once the reason has arrived, so a specialization may read endReasons.first().
    void expectTheEndLogged() { }
    // After the stop: it waited for nothing and asked the service for nothing.
    void expectTheStopAskedNothing(Connection&) { }
    void expectTheNextDictationRuns() { }
};

// Deepgram.
template <> std::string CloudSessionEndTest<DeepgramEngine>::name()
{
    return "Deepgram";
}
template <> std::vector<Ending> CloudSessionEndTest<DeepgramEngine>::endings()
{
    // The close code and its text become part of the reason for 1011, while a normal close with
    // 1000 names neither. The aborted connection sends no close frame, so it reads as lost, not
    // closed.
    return {
        {"closed with an error code", [](Connection& session) { session.close(1011, "internal error"); },
            "Deepgram closed the connection (code 1011: internal error)."},
        {"closed normally", [](Connection& session) { session.close(1000); }, "Deepgram closed the connection."},
        {"connection dropped", [](Connection& session) { session.abort(); }, "Deepgram lost the connection ("},
    };
}
template <> void CloudSessionEndTest<DeepgramEngine>::beforeTheEnd(Connection& session)
{
    // This replaces the default and so leaves the log as it is. The later check still tells the
    // rows apart, because each row's reason has different wording.
    speak(2);
    ASSERT_TRUE(waitUntil([&] { return session.binaryCount() == 2; }));
}
template <> void CloudSessionEndTest<DeepgramEngine>::expectTheEndLogged()
{
    EXPECT_TRUE(log.contains("[Quillorna][deepgram] Session ended by the service: " + endReasons.first()));
}
template <> void CloudSessionEndTest<DeepgramEngine>::expectTheStopAskedNothing(Connection& session)
{
    // Audio goes out as binary frames and does not count here; a CloseStream from the stop would.
    EXPECT_TRUE(session.texts().empty());
}
template <> void CloudSessionEndTest<DeepgramEngine>::expectTheNextDictationRuns()
{
    // The same engine has just lived through each ending. Its next text has to be "fresh" alone,
    // with no "heard so far" carried over.
    ASSERT_EQ(start(), std::nullopt);
    auto& next = connection();
    next.sendText(ServiceMessages<DeepgramEngine>::finished("fresh"));
    ASSERT_TRUE(waitUntil([&] { return reported.back() == Reported {"fresh", true}; }));
    // Answering the CloseStream lets the stop finish on the service's word instead of on its
    // timeout.
    server.onMessage = [](Connection& connection, const LocalWebSocketServer::Message& message) {
        if (!message.isBinary && message.text() == QStringLiteral("{\"type\":\"CloseStream\"}")) {
            connection.sendText(QStringLiteral("{\"type\":\"UtteranceEnd\",\"last_word_end\":2.1}"));
        }
    };
    EXPECT_EQ(stop(), "fresh");
}

// OpenAI Realtime.
template <> std::string CloudSessionEndTest<OpenAIRealtimeEngine>::name()
{
    return "OpenAIRealtime";
}
template <> std::vector<Ending> CloudSessionEndTest<OpenAIRealtimeEngine>::endings()
{
    return {
        {"closed with an error code", [](Connection& session) { session.close(1011, "server error"); },
            "OpenAI Realtime closed the connection (code 1011: server error)."},
        {"connection dropped", [](Connection& session) { session.abort(); }, "OpenAI Realtime lost the connection ("},
    };
}
template <> void CloudSessionEndTest<OpenAIRealtimeEngine>::expectTheEndLogged()
{
    // Turns the reason into the wording of the log line. "OpenAI Realtime closed the connection
    // (code 1011: server error)." loses its first 16 characters and the full stop, which leaves
    // "closed the connection (code 1011: server error)".
    const QString cause = endReasons.first().mid(QStringLiteral("OpenAI Realtime ").size()).chopped(1);
    // Comparing the whole list also shows that the error was logged once. That works because
    // beforeTheEnd cleared the log in this row.
    EXPECT_EQ(log.linesStartingWith("[Murmelink] WebSocket receive error: "),
        QStringList {"[Murmelink] WebSocket receive error: " + cause});
}
template <> void CloudSessionEndTest<OpenAIRealtimeEngine>::expectTheStopAskedNothing(Connection& session)
{
    EXPECT_TRUE(log.contains("[Murmelink] OpenAI Realtime engine already stopped"));
    // The limit covers the whole session, not just the time after the stop, and no audio is spoken
    // in these rows.
    EXPECT_LE(session.messages.size(), 1u);
}

// OpenAI's live translation.
template <> std::string CloudSessionEndTest<OpenAITranslateEngine>::name()
{
    return "OpenAITranslate";
}
template <> std::vector<Ending> CloudSessionEndTest<OpenAITranslateEngine>::endings()
{
    return {
        {"connection dropped", [](Connection& session) { session.abort(); }, "OpenAI Translate lost the connection ("},
    };
}
template <> void CloudSessionEndTest<OpenAITranslateEngine>::prepare()
{
    // Set before the first start and kept for the test's whole run.
    engine->targetLanguage = QStringLiteral("en");
    engine->inputLanguageHint = QStringLiteral("es");
}
template <> void CloudSessionEndTest<OpenAITranslateEngine>::expectTheEndLogged()
{
    // Counts the line without comparing the error text after the prefix.
    EXPECT_EQ(log.linesStartingWith("[Murmelink] Translate WebSocket receive error: ").size(), 1);
}
template <> void CloudSessionEndTest<OpenAITranslateEngine>::expectTheStopAskedNothing(Connection&)
{
    EXPECT_TRUE(log.contains("[Murmelink] OpenAI Translate engine already stopped"));
}

// ElevenLabs Scribe.
template <> std::string CloudSessionEndTest<ElevenLabsScribeRealtimeEngine>::name()
{
    return "ElevenLabsScribe";
}
template <> std::vector<Ending> CloudSessionEndTest<ElevenLabsScribeRealtimeEngine>::endings()
{
    return {
        {"connection dropped", [](Connection& session) { session.abort(); }, "ElevenLabs Scribe lost the connection ("},
    };
}

// GoogleTest asks this for each type in the list and uses the result in the suite's name in place
// of a bare index.
struct CloudSessionEndTestName {
    template <typename Engine> static std::string GetName(int) { return CloudSessionEndTest<Engine>::name(); }
};

using CloudEngines
    = ::testing::Types<DeepgramEngine, OpenAIRealtimeEngine, OpenAITranslateEngine, ElevenLabsScribeRealtimeEngine>;
TYPED_TEST_SUITE(CloudSessionEndTest, CloudEngines, CloudSessionEndTestName);

TYPED_TEST(CloudSessionEndTest, TheMicrophoneStopsAtOnceAndTheStopReturnsTheTextShownWithoutWaiting)
{
    // The rows share one fixture, so each start reuses the engine that the previous row's service
    // cut off, and anything left over from that session would show up here.
    for (const Ending& ending : this->endings()) {
        SCOPED_TRACE(ending.name);
        // A reason left from the previous row would satisfy the wait below before this session had
        // ended.
        this->endReasons.clear();
        ASSERT_EQ(this->start(), std::nullopt);
        auto& session = this->connection();
        session.sendText(ServiceMessages<TypeParam>::finished(QStringLiteral("heard so far")));
        session.sendText(ServiceMessages<TypeParam>::underWay(QStringLiteral("unfinished")));
        // Reports add up over the rows, so the target is relative: with two already there, this
        // waits for four. Both texts must have been shown before the end, or the stop could not be
        // expected to return them.
        ASSERT_TRUE(this->waitForReports(this->reported.size() + 2));
        this->beforeTheEnd(session);

        ending.end(session);
        ASSERT_TRUE(this->waitUntil([&] { return !this->endReasons.isEmpty(); }));
        EXPECT_TRUE(this->endReasons.first().startsWith(ending.reasonStart)) << this->endReasons.first().toStdString();
        EXPECT_EQ(this->endReasons.size(), 1);
        this->expectTheEndLogged();
        EXPECT_FALSE(this->engine->isTranscribing());
        // Checked before stop() is called, which shows that the ending itself released the
        // microphone, its tap and its observers.
        EXPECT_FALSE(this->audio()->isRunning());
        EXPECT_FALSE(this->audio()->hasTap());
        EXPECT_EQ(this->audio()->observerCount(), 0);

        const double stopBegan = this->fakeSeconds();
        // The final text and the partial are joined by one space. Equal clock readings around the
        // call mean that no timeout ran.
        EXPECT_EQ(this->stop(), "heard so far unfinished");
        EXPECT_EQ(this->fakeSeconds(), stopBegan);
        this->expectTheStopAskedNothing(session);
    }
    this->expectTheNextDictationRuns();
}

}  // namespace
