// What the cloud engines share at a start, one row per engine: without a key of its own (or
// without the keyring) an engine fails before connecting or capturing, and a second start
// ends the first session with a normal close and goes on with the new one.

#include "CloudServiceMessages.h"

#include "pipeline/ApiKeyAccounts.h"

#include <optional>
#include <string>

namespace {

using quillorna::DeepgramEngine;
using quillorna::ElevenLabsScribeRealtimeEngine;
using quillorna::OpenAIRealtimeEngine;
using testing_support::CloudEngineFixture;
using testing_support::ServiceMessages;

// Each engine's row.
template <typename Engine> struct Row;

template <> struct Row<DeepgramEngine> {
    static constexpr const char* name = "Deepgram";
    static QString account() { return quillorna::apiKeys::deepgramAccount(); }
    static constexpr const char* noKeyMessage = "No Deepgram API key configured. Add one in Settings → Connections.";
    // The engine's first log line of a start that got going; none where it logs nothing.
    static constexpr const char* startBeganLine = nullptr;
    // The service's message with a finished transcript; none where the test sends none.
    static std::optional<QString> finalResult(const QString&) { return std::nullopt; }
};

template <> struct Row<ElevenLabsScribeRealtimeEngine> {
    static constexpr const char* name = "ElevenLabsScribe";
    static QString account() { return quillorna::apiKeys::elevenLabsAccount(); }
    static constexpr const char* noKeyMessage = "No ElevenLabs API key configured. Add one in Settings → Connections.";
    static constexpr const char* startBeganLine = "[Murmelink][scribe-start] T0 begin";
};

template <> struct Row<OpenAIRealtimeEngine> {
    static constexpr const char* name = "OpenAIRealtime";
    static std::optional<QString> finalResult(const QString& transcript)
    {
        return ServiceMessages<OpenAIRealtimeEngine>::finished(transcript);
    }
};

// Names each typed case after its engine.
struct EngineRowName {
    template <typename Engine> static std::string GetName(int) { return Row<Engine>::name; }
};

template <typename Engine> class CloudEngineOnItsOwnKeyTest : public CloudEngineFixture<Engine>
{
protected:
    // Nothing of a session began: no microphone, no connection, no start logged.
    void expectNothingStarted()
    {
        EXPECT_TRUE(this->hardware.engines().empty());
        this->settle();
        EXPECT_TRUE(this->server.connections().empty());
        if (const char* line = Row<Engine>::startBeganLine) {
            EXPECT_FALSE(this->log.contains(QString::fromUtf8(line)));
        }
    }
};

using EnginesOnTheirOwnKeys = ::testing::Types<DeepgramEngine, ElevenLabsScribeRealtimeEngine>;
TYPED_TEST_SUITE(CloudEngineOnItsOwnKeyTest, EnginesOnTheirOwnKeys, EngineRowName);

TYPED_TEST(CloudEngineOnItsOwnKeyTest, WithoutAKeyTheStartFailsBeforeConnectingOrCapturing)
{
    const QString account = Row<TypeParam>::account();
    for (const std::optional<QString>& stored : {std::optional<QString>(), std::optional<QString>("")}) {
        this->keys.remove(quillorna::apiKeys::appService(), account);
        if (stored) {
            this->keys.plant(quillorna::apiKeys::appService(), account, *stored);
        }
        EXPECT_EQ(this->start(), QString::fromUtf8(Row<TypeParam>::noKeyMessage));
        this->expectNothingStarted();
    }
}

TYPED_TEST(CloudEngineOnItsOwnKeyTest, WithoutAKeyringTheStartSaysSoInsteadOfNoKey)
{
    this->keys.plant(quillorna::apiKeys::appService(), Row<TypeParam>::account(), "stored-key");
    this->keys.keyringRunning = false;

    EXPECT_EQ(this->start(), platform::KeyStore::keyringUnreachableMessage());
    this->expectNothingStarted();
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
