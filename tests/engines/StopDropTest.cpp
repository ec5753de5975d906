/*
 * Plays one ending against four cloud engines: the service hangs up at the moment it is asked to
 * finish. A small struct for each service names its engine and recognises the request to finish,
 * and ServiceMessages supplies that service's way of sending text. The typed test shows a finished
 * and an unfinished segment, stops, lets the server's handler end the connection and expects the
 * stop to return both segments.
 */
#include "CloudServiceMessages.h"

#include "engines/DeepgramEngine.h"
#include "engines/ElevenLabsScribeRealtimeEngine.h"
#include "engines/OpenAIRealtimeEngine.h"
#include "engines/OpenAITranslateEngine.h"

#include <QJsonObject>

#include <functional>

namespace {

using testing_support::CloudEngineFixture;
using testing_support::LocalWebSocketServer;
using testing_support::parsed;
using testing_support::ServiceMessages;

// Each cloud service as a test plays it: the message with which the engine asks it to finish.
struct Deepgram {
    static constexpr const char* name = "Deepgram";
    using Engine = quillorna::DeepgramEngine;

    static bool asksToFinish(const LocalWebSocketServer::Message& message)
    {
        // Binary frames are ruled out first, so audio is not parsed as JSON.
        return !message.isBinary && parsed(message).value("type") == "CloseStream";
    }
};

struct OpenAIRealtime {
    static constexpr const char* name = "OpenAIRealtime";
    using Engine = quillorna::OpenAIRealtimeEngine;

    static bool asksToFinish(const LocalWebSocketServer::Message& message)
    {
        return parsed(message).value("type") == "input_audio_buffer.commit";
    }
};

struct OpenAITranslate {
    static constexpr const char* name = "OpenAITranslate";
    using Engine = quillorna::OpenAITranslateEngine;

    // Nothing was spoken: the first append is the silence of the stop.
    static bool asksToFinish(const LocalWebSocketServer::Message& message)
    {
        return parsed(message).value("type") == "session.input_audio_buffer.append";
    }
};

struct ElevenLabsScribe {
    static constexpr const char* name = "ElevenLabsScribe";
    using Engine = quillorna::ElevenLabsScribeRealtimeEngine;

    static bool asksToFinish(const LocalWebSocketServer::Message& message)
    {
        // A message without the field counts as false, so plain audio chunks do not end the
        // session.
        return !message.isBinary && parsed(message).value("commit").toBool();
    }
};

template <typename Service> class StopDropTest : public CloudEngineFixture<typename Service::Engine>
{
};

struct ServiceNames {
    // Puts the service's name in place of an index in the test names, as in StopDropTest/Deepgram.
    template <typename Service> static std::string GetName(int) { return Service::name; }
};

using Services = ::testing::Types<Deepgram, OpenAIRealtime, OpenAITranslate, ElevenLabsScribe>;
TYPED_TEST_SUITE(StopDropTest, Services, ServiceNames);

// The service finished one segment and showed the next, then ended the connection when the
// engine asked it to finish: the stop returns both, as the user last saw them.
TYPED_TEST(StopDropTest, AConnectionEndedAtTheStopKeepsTheTextShown)
{
    using Reported = typename TestFixture::Reported;
    struct Case {
        const char* name;
        std::function<void(LocalWebSocketServer::Connection&)> end;
    };
    const Case cases[] = {
        {"dropped", [](auto& session) { session.abort(); }},
        {"closed normally", [](auto& session) { session.close(1000); }},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Both cases share one fixture. Reports left from the first would satisfy the wait for two
        // reports before the second case had received any.
        this->reported.clear();
        ASSERT_EQ(this->start(), std::nullopt);
        auto& session = this->connection();
        session.sendText(ServiceMessages<typename TypeParam::Engine>::finished("First sentence."));
        session.sendText(ServiceMessages<typename TypeParam::Engine>::underWay("second part"));
        ASSERT_TRUE(this->waitForReports(2));
        EXPECT_EQ(this->reported.back(), (Reported {"First sentence. second part", false}));

        // Installed once both texts have arrived, so the connection cannot end before they are
        // shown. The check for a disconnected session keeps a further matching message from ending
        // it twice.
        this->server.onMessage
            = [&](LocalWebSocketServer::Connection& current, const LocalWebSocketServer::Message& message) {
                  if (TypeParam::asksToFinish(message) && !current.isDisconnected) {
                      testCase.end(current);
                  }
              };
        const auto stopped = this->launchStop();
        // Moves fake time on as well, since a stop may be waiting for a limit that the real clock
        // does not reach.
        ASSERT_TRUE(this->driveClockUntil([&] { return stopped->finished; }));
        EXPECT_TRUE(session.isDisconnected);
        EXPECT_EQ(stopped->text, "First sentence. second part");
        EXPECT_TRUE(this->endReasons.isEmpty());
        EXPECT_FALSE(this->engine->isTranscribing());
        EXPECT_FALSE(this->audio()->isRunning());
        // The handler refers to this round's case, so it must not stay in place for the next
        // session.
        this->server.onMessage = nullptr;
    }
}

}  // namespace
