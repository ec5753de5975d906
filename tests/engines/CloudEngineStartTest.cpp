// What the cloud engines share at a start, one row per engine: the microphone listens from
// the start's first moment, so what is said while the key is read reaches the service; a
// keyring that does not answer ends the start with its sentence and sends nothing anywhere;
// without a key of its own (or without the keyring) an engine fails without connecting and
// leaves nothing listening; and a second start ends the first session with a normal close
// and goes on with the new one.

#include "CloudServiceMessages.h"

#include "pipeline/ApiKeyAccounts.h"
#include "platform/KeyService.h"

#include <chrono>
#include <optional>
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

// Each engine's row.
template <typename Engine> struct Row;

template <> struct Row<DeepgramEngine> {
    static constexpr const char* name = "Deepgram";
    static QString account() { return quillorna::apiKeys::deepgramAccount(); }
    static constexpr const char* noKeyMessage = "No Deepgram API key configured. Add one in Settings → Connections.";
    // The type of the message the engine configures its session with before any audio; none
    // where the connection's address says it all.
    static constexpr const char* configurationType = nullptr;
    // The service's message with a finished transcript; none where the test sends none.
    static std::optional<QString> finalResult(const QString&) { return std::nullopt; }
};

template <> struct Row<ElevenLabsScribeRealtimeEngine> {
    static constexpr const char* name = "ElevenLabsScribe";
    static QString account() { return quillorna::apiKeys::elevenLabsAccount(); }
    static constexpr const char* noKeyMessage = "No ElevenLabs API key configured. Add one in Settings → Connections.";
    static constexpr const char* configurationType = nullptr;
};

template <> struct Row<OpenAIRealtimeEngine> {
    static constexpr const char* name = "OpenAIRealtime";
    static constexpr const char* configurationType = "session.update";
    // The relay's path, taken without a key of the user's.
    static constexpr const char* relayPath = "/api/transcribe";
    static std::optional<QString> finalResult(const QString& transcript)
    {
        return ServiceMessages<OpenAIRealtimeEngine>::finished(transcript);
    }
};

template <> struct Row<OpenAITranslateEngine> {
    static constexpr const char* name = "OpenAITranslate";
    static constexpr const char* configurationType = "session.update";
    static constexpr const char* relayPath = "/api/translate";
};

// Names each typed case after its engine.
struct EngineRowName {
    template <typename Engine> static std::string GetName(int) { return Row<Engine>::name; }
};

template <typename Engine> class CloudEngineKeyReadTest : public CloudEngineFixture<Engine>
{
protected:
    // The start failed and nothing of it is left: no connection was made, and the microphone
    // it started while the key was read is off again.
    void expectNothingLeft()
    {
        this->settle();
        EXPECT_TRUE(this->server.connections().empty());
        EXPECT_FALSE(this->engine->isTranscribing());
        for (const auto& audio : this->hardware.engines()) {
            EXPECT_FALSE(audio->isRunning());
            EXPECT_FALSE(audio->hasTap());
        }
    }

    // The mean sample of each audio message the session received, in order.
    static std::vector<double> audioLevels(const LocalWebSocketServer::Connection& session)
    {
        std::vector<double> levels;
        for (const auto& message : session.messages) {
            if (const auto samples = ServiceMessages<Engine>::sentAudio(message)) {
                levels.push_back(testing_support::meanSample(*samples));
            }
        }
        return levels;
    }
};

using EnginesThatReadAKey
    = ::testing::Types<DeepgramEngine, ElevenLabsScribeRealtimeEngine, OpenAIRealtimeEngine, OpenAITranslateEngine>;
TYPED_TEST_SUITE(CloudEngineKeyReadTest, EnginesThatReadAKey, EngineRowName);

// The dictation says that it listens as soon as the start begins, and the keyring may take
// its answer time to give the key: nothing said meanwhile is lost.
TYPED_TEST(CloudEngineKeyReadTest, WordsSpokenWhileTheKeyIsReadReachTheService)
{
    // Far longer than the test: the key read ends when the test lets it.
    this->keys.service().setAnswerTime(std::chrono::minutes(10));
    this->keys.holdReads();
    const auto started = this->launchStart();
    ASSERT_TRUE(this->waitUntil([&] { return this->audio() && this->audio()->isRunning(); }))
        << "the microphone waits for the key";
    const std::vector<float> spokenWhileReading {0.1f, 0.2f, 0.3f, 0.4f};
    for (float level : spokenWhileReading) {
        EXPECT_TRUE(this->audio()->deliverFrames(4800, level));
    }
    EXPECT_FALSE(started->finished);
    EXPECT_TRUE(this->server.connections().empty());

    this->keys.releaseReads();
    ASSERT_TRUE(this->waitUntil([&] { return started->finished; }));
    ASSERT_EQ(started->failure, std::nullopt);
    auto& session = this->connection();
    this->speak(1, 0.5f);
    std::vector<double> heard;
    ASSERT_TRUE(this->waitUntil([&] {
        heard = this->audioLevels(session);
        return heard.size() >= 5;
    }));
    // Every buffer once, in the order spoken: what was held first, then what came after.
    ASSERT_EQ(heard.size(), 5u);
    for (size_t index = 1; index < heard.size(); ++index) {
        EXPECT_GT(heard[index], heard[index - 1]) << index;
    }
    if (const char* configuration = Row<TypeParam>::configurationType) {
        // The held audio still follows the session's configuration.
        EXPECT_EQ(testing_support::parsed(session.messages.front()).value("type"), configuration);
    }
}

// A keyring that does not answer may well hold the key: the start says so, and nothing goes
// to the service or to the relay, which the user who stored a key did not choose.
TYPED_TEST(CloudEngineKeyReadTest, ASilentKeyringEndsTheStartWithItsSentenceAndSendsNothing)
{
    this->keys.service().setAnswerTime(std::chrono::milliseconds(100));
    this->keys.silence();
    EXPECT_EQ(this->start(), platform::KeyStore::keyringSilentMessage());
    this->keys.answerAgain();
    this->expectNothingLeft();
    EXPECT_TRUE(this->log.linesStartingWith("[Murmelink][realtime] route=").isEmpty());
    EXPECT_TRUE(this->log.linesStartingWith("[Murmelink][translate] route=").isEmpty());
}

template <typename Engine> class CloudEngineOnItsOwnKeyTest : public CloudEngineKeyReadTest<Engine>
{
};

using EnginesOnTheirOwnKeys = ::testing::Types<DeepgramEngine, ElevenLabsScribeRealtimeEngine>;
TYPED_TEST_SUITE(CloudEngineOnItsOwnKeyTest, EnginesOnTheirOwnKeys, EngineRowName);

TYPED_TEST(CloudEngineOnItsOwnKeyTest, WithoutAKeyTheStartFailsWithoutConnectingAndLeavesNothingListening)
{
    const QString account = Row<TypeParam>::account();
    for (const std::optional<QString>& stored : {std::optional<QString>(), std::optional<QString>("")}) {
        this->keys.remove(quillorna::apiKeys::appService(), account);
        if (stored) {
            this->keys.plant(quillorna::apiKeys::appService(), account, *stored);
        }
        EXPECT_EQ(this->start(), QString::fromUtf8(Row<TypeParam>::noKeyMessage));
        this->expectNothingLeft();
    }
}

TYPED_TEST(CloudEngineOnItsOwnKeyTest, WithoutAKeyringTheStartSaysSoInsteadOfNoKey)
{
    this->keys.plant(quillorna::apiKeys::appService(), Row<TypeParam>::account(), "stored-key");
    this->keys.keyringRunning = false;

    EXPECT_EQ(this->start(), platform::KeyStore::keyringUnreachableMessage());
    this->expectNothingLeft();
}

template <typename Engine> class CloudEngineOnTheLanguageModelKeyTest : public CloudEngineFixture<Engine>
{
};

using EnginesOnTheLanguageModelKey = ::testing::Types<OpenAIRealtimeEngine, OpenAITranslateEngine>;
TYPED_TEST_SUITE(CloudEngineOnTheLanguageModelKeyTest, EnginesOnTheLanguageModelKey, EngineRowName);

// Only a keyring that answered that no key is stored, or none running at all, sends the
// dictation through the relay.
TYPED_TEST(CloudEngineOnTheLanguageModelKeyTest, WithoutAStoredKeyOrAKeyringTheRelayServes)
{
    this->keys.remove(quillorna::apiKeys::appService(), quillorna::apiKeys::languageModelAccount("openai"));
    ASSERT_EQ(this->start(), std::nullopt);
    EXPECT_EQ(this->connection().url.path(), Row<TypeParam>::relayPath);

    this->keys.plant(quillorna::apiKeys::appService(), quillorna::apiKeys::languageModelAccount("openai"), "sk-key");
    this->keys.keyringRunning = false;
    ASSERT_EQ(this->start(), std::nullopt);
    EXPECT_EQ(this->connection().url.path(), Row<TypeParam>::relayPath);
}

template <typename Engine> class CloudEngineSecondStartTest : public CloudEngineFixture<Engine>
{
};

using EnginesThatRestart = ::testing::Types<DeepgramEngine, OpenAIRealtimeEngine>;
TYPED_TEST_SUITE(CloudEngineSecondStartTest, EnginesThatRestart, EngineRowName);

TYPED_TEST(CloudEngineSecondStartTest, ASecondStartEndsTheFirstSessionWithANormalClose)
{
    ASSERT_EQ(this->start(), std::nullopt);
    auto& first = this->connection();
    if (const auto result = Row<TypeParam>::finalResult(QStringLiteral("old text"))) {
        first.sendText(*result);
        ASSERT_TRUE(this->waitForReports(1));
    }
    const auto firstAudio = this->audio();
    ASSERT_EQ(this->start(), std::nullopt);
    auto& second = this->connection();
    ASSERT_TRUE(this->waitUntil([&] { return first.isDisconnected; }));
    EXPECT_EQ(first.closeCode, 1000);
    EXPECT_FALSE(firstAudio->isRunning());
    EXPECT_TRUE(this->audio()->isRunning());
    EXPECT_FALSE(second.isDisconnected);
    if (const auto result = Row<TypeParam>::finalResult(QStringLiteral("new"))) {
        second.sendText(*result);
        ASSERT_TRUE(this->waitForReports(2));
        EXPECT_EQ(this->reported.back(), (typename TestFixture::Reported {"new", true}));
    }
}

}  // namespace
