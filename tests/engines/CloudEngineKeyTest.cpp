#include "engines/CloudEngineKey.h"
#include "engines/DeepgramEngine.h"
#include "engines/ElevenLabsScribeRealtimeEngine.h"
#include "pipeline/ApiKeyAccounts.h"
#include "platform/BackgroundWork.h"
#include "platform/KeyService.h"
#include "platform/scripted/InMemoryKeyStore.h"
#include "support/EventLoopWait.h"
#include "support/QtPrinters.h"
#include "support/TaskOutcome.h"

#include <gtest/gtest.h>

namespace {

using quillorna::DeepgramEngine;
using quillorna::ElevenLabsScribeRealtimeEngine;
using testing_support::awaited;

struct EngineKeys {
    const char* name;
    QString account;
    std::function<platform::KeySaveResult(const std::optional<QString>&, platform::KeyStore&)> save;
    std::function<std::optional<QString>(platform::KeyStore&)> load;
};

const EngineKeys engines[] = {
    {"Deepgram", quillorna::apiKeys::deepgramAccount(),
        [](const auto& key, auto& keys) { return awaited(DeepgramEngine::saveAPIKey(key, keys)); },
        [](auto& keys) { return awaited(DeepgramEngine::loadAPIKey(keys)); }},
    {"ElevenLabs", quillorna::apiKeys::elevenLabsAccount(),
        [](const auto& key, auto& keys) { return awaited(ElevenLabsScribeRealtimeEngine::saveAPIKey(key, keys)); },
        [](auto& keys) { return awaited(ElevenLabsScribeRealtimeEngine::loadAPIKey(keys)); }},
};

TEST(CloudEngineKeyTest, KeysAreStoredTrimmedUnderTheEnginesAccountAndNeverLostToABadSave)
{
    for (const EngineKeys& engine : engines) {
        SCOPED_TRACE(engine.name);
        platform::InMemoryKeyStore keys;
        EXPECT_EQ(engine.load(keys), std::nullopt);

        EXPECT_TRUE(engine.save(QStringLiteral("  first-key \n"), keys).saved);
        EXPECT_EQ(keys.read(quillorna::apiKeys::appService(), engine.account), "first-key");
        EXPECT_EQ(engine.load(keys), "first-key");

        // A pasted line break, or a keyring that says no: the old key stays, and the caller
        // learns why.
        const auto broken = engine.save(QStringLiteral("second\nkey"), keys);
        EXPECT_FALSE(broken.saved);
        EXPECT_FALSE(broken.failureMessage.isEmpty());
        keys.refusal = QStringLiteral("locked");
        const auto refused = engine.save(QStringLiteral("second-key"), keys);
        EXPECT_EQ(refused.failureMessage, "The keyring did not store the key (locked).");
        keys.refusal.reset();
        EXPECT_EQ(engine.load(keys), "first-key");

        // Nothing, or a blank key, removes it.
        EXPECT_TRUE(engine.save(std::nullopt, keys).saved);
        EXPECT_EQ(engine.load(keys), std::nullopt);
        engine.save(QStringLiteral("third-key"), keys);
        EXPECT_TRUE(engine.save(QStringLiteral("  "), keys).saved);
        EXPECT_EQ(engine.load(keys), std::nullopt);
        EXPECT_TRUE(keys.items().empty());

        // A removal the keyring does not make says so; the key stays.
        engine.save(QStringLiteral("fourth-key"), keys);
        keys.removalRefusal = QStringLiteral("locked");
        const auto kept = engine.save(std::nullopt, keys);
        EXPECT_FALSE(kept.saved);
        EXPECT_EQ(kept.failureMessage, "The keyring did not remove the key (locked).");
        EXPECT_EQ(engine.load(keys), "fourth-key");
    }
}

// A dictation that needs the key is told why it has none: not "no key" when the keyring
// could not say, and never by waiting on the main thread.
TEST(CloudEngineKeyTest, ADictationTellsAKeyringThatDoesNotAnswerFromOneWithoutTheKey)
{
    platform::InMemoryKeyStore keys;
    keys.service().setAnswerTime(std::chrono::milliseconds(100));
    const quillorna::CloudEngineKey key(keys, quillorna::apiKeys::deepgramAccount());
    keys.plant(quillorna::apiKeys::appService(), quillorna::apiKeys::deepgramAccount(), QStringLiteral("dg-key"));

    keys.silence();
    const auto silent = testing_support::runToEnd(key.loadForDictation());
    EXPECT_TRUE(silent.threw<platform::KeyringSilentError>());
    EXPECT_EQ(silent.errorDescription(), platform::KeyStore::keyringSilentMessage());
    EXPECT_EQ(keys.mainThreadCalls, 0);

    keys.answerAgain();
    // Until the keyring's late answer reaches the program, it is still taken as silent.
    ASSERT_TRUE(testing_support::runEventLoopUntil([] { return platform::backgroundWorkInFlight() == 0; }));
    EXPECT_EQ(awaited(key.loadForDictation()), "dg-key");

    keys.keyringRunning = false;
    EXPECT_EQ(awaited(key.load(true)).keyringUnreachable, true);
    EXPECT_TRUE(testing_support::runToEnd(key.loadForDictation()).threw<platform::KeyringUnreachableError>())
        << "the key known from before is no answer of the keyring now";
}

}  // namespace
