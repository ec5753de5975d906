#include "engines/DeepgramEngine.h"
#include "engines/ElevenLabsScribeRealtimeEngine.h"
#include "pipeline/ApiKeyAccounts.h"
#include "platform/scripted/InMemoryKeyStore.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

using quillorna::DeepgramEngine;
using quillorna::ElevenLabsScribeRealtimeEngine;

struct EngineKeys {
    const char* name;
    QString account;
    std::function<platform::KeySaveResult(const std::optional<QString>&, platform::KeyStore&)> save;
    std::function<std::optional<QString>(platform::KeyStore&)> load;
};

const EngineKeys engines[] = {
    {"Deepgram", quillorna::apiKeys::deepgramAccount(),
        [](const auto& key, auto& keys) { return DeepgramEngine::saveAPIKey(key, keys); },
        [](auto& keys) { return DeepgramEngine::loadAPIKey(keys); }},
    {"ElevenLabs", quillorna::apiKeys::elevenLabsAccount(),
        [](const auto& key, auto& keys) { return ElevenLabsScribeRealtimeEngine::saveAPIKey(key, keys); },
        [](auto& keys) { return ElevenLabsScribeRealtimeEngine::loadAPIKey(keys); }},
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
    }
}

}  // namespace
