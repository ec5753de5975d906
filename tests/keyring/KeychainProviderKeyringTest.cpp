// The key registry of the settings window against a real Secret Service (see
// SecretServiceKeyStoreTest for how it is started): what the rows store is what other
// programs and the services find.

#include "KeyringFixture.h"

#include "ui/settings/KeychainProvider.h"

#include "pipeline/LLMService.h"
#include "pipeline/TranslationService.h"
#include "platform/linux/LibsecretKeyStore.h"
#include "platform/scripted/InMemoryUserDefaults.h"
#include "support/LogCapture.h"
#include "support/PrivateSecretService.h"
#include "support/ServiceReplies.h"
#include "support/TaskOutcome.h"

#include <QNetworkAccessManager>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

using namespace testing_support;
using quillorna::KeychainProvider;
using Entry = KeychainProvider::Entry;

// Service names the tests look up directly. The first holds what the rows save now, the second is
// where the older item is planted. They are spelled out here, so storing under another name fails
// a lookup instead of passing unnoticed.
const QString app = "com.murmelink.app";
const QString older = "com.murmelink.openai-api-key";

class KeychainProviderKeyringTest : public keyring_test::KeyringTest
{
protected:
    // Makes a new provider on each call, so a key read back after a save comes from the shared
    // services and the keyring, not from the object that saved it.
    KeychainProvider provider(Entry entry) const { return KeychainProvider(entry, services); }

    LogCapture log;
    platform::InMemoryUserDefaults defaults;
    QNetworkAccessManager network;
    quillorna::ServiceEndpoints endpoints = localEndpoints(refusingOrigin());
    quillorna::LLMService languageModels {defaults, keys, network, endpoints};
    quillorna::TranslationService translation {keys, network, endpoints};
    // Members are made in the order they are declared, after the base class's keys, so this one
    // has to stay below the services it is built from.
    quillorna::KeyServices services {keys, languageModels, translation, network, endpoints};
};

TEST_F(KeychainProviderKeyringTest, BothOpenAIRowsShareTheOneLanguageModelItem)
{
    // The blanks in front and the line break at the end are trimmed before storing. A line break
    // inside a key is refused instead, as a later test shows.
    ASSERT_TRUE(testing_support::awaited(provider(Entry::openAISpeech).saveKey("  sk-proj-shared-key\n")).saved);

    EXPECT_EQ(lookUp(app, "llm-openai"), "sk-proj-shared-key");
    EXPECT_EQ(testing_support::awaited(provider(Entry::openAIPostProcessing).currentKey()).key, "sk-proj-shared-key");
    // The key has 18 characters, yet 12 bullets follow the first four: the mask does not give away
    // the length.
    EXPECT_EQ(quillorna::KeychainProvider::masked(
                  testing_support::awaited(provider(Entry::openAIPostProcessing).currentKey()).key.value_or(QString())),
        "sk-p" + QString(12, QChar(0x2022)));

    // A key of blanks is empty once trimmed, and saving it removes the item. Saving through the
    // other row shows that removal is shared too.
    testing_support::awaited(provider(Entry::openAIPostProcessing).saveKey("   "));
    EXPECT_EQ(lookUp(app, "llm-openai"), std::nullopt);
    // A missing key becomes a null string here, and masked() answers that with no value rather
    // than with an empty mask.
    EXPECT_EQ(quillorna::KeychainProvider::masked(
                  testing_support::awaited(provider(Entry::openAISpeech).currentKey()).key.value_or(QString())),
        std::nullopt);
    // Checked last, so it covers the save, the reads and the removal.
    EXPECT_FALSE(log.lines().join('\n').contains("sk-proj-shared-key"));
}

TEST_F(KeychainProviderKeyringTest, AnOlderLanguageModelItemIsFoundAndMasked)
{
    // Planted with secret-tool, as an item with the bare provider name as account; reading it
    // takes the fallback to the older service.
    ASSERT_TRUE(secretTool({"store", "--label=old key", "service", older, "account", "groq"}, "gsk_older_key_1"));

    EXPECT_EQ(testing_support::awaited(provider(Entry::groq).currentKey()).key, "gsk_older_key_1");
    EXPECT_EQ(quillorna::KeychainProvider::masked(
                  testing_support::awaited(provider(Entry::groq).currentKey()).key.value_or(QString())),
        "gsk_" + QString(12, QChar(0x2022)));
    // The older item has to go as well. If it stayed, the next read would fall back to it and the
    // removed key would reappear.
    testing_support::awaited(provider(Entry::groq).saveKey(std::nullopt));
    EXPECT_EQ(lookUp(older, "groq"), std::nullopt);
}

TEST_F(KeychainProviderKeyringTest, AControlCharacterIsRefusedAndTheOldKeyStays)
{
    for (const Entry entry : {Entry::deepgram, Entry::deepL, Entry::openRouter}) {
        const KeychainProvider entryProvider = provider(entry);
        // A key has to be stored first, or the check that the old one stays would prove nothing.
        ASSERT_TRUE(testing_support::awaited(entryProvider.saveKey("old-key-123")).saved);

        // Trimming does not reach a line break in the middle. In an HTTP header the rest of the
        // key would start a header line of its own.
        const platform::KeySaveResult refused
            = testing_support::awaited(entryProvider.saveKey("new-key\nX-Injected: 1"));

        EXPECT_FALSE(refused.saved) << entryProvider.rawValue().toStdString();
        EXPECT_EQ(refused.failureMessage, *platform::keyRefusal("new-key\nX-Injected: 1"));
        EXPECT_EQ(testing_support::awaited(entryProvider.currentKey()).key, "old-key-123");
        testing_support::awaited(entryProvider.saveKey(std::nullopt));
    }
}

TEST_F(KeychainProviderKeyringTest, MaskingCountsWhatTheUserSeesAsCharacters)
{
    const QString bullet(QChar(0x2022));
    // Up to eight characters give one bullet each; from nine on, the first four are shown with 12
    // bullets. The last key has nine characters but ten UTF-16 units, as the emoji takes two:
    // cutting after four units would show one letter too few.
    const std::vector<std::pair<QString, std::optional<QString>>> cases {
        {"x", bullet},
        {"abcdefgh", bullet.repeated(8)},
        {"abcdefghi", "abcd" + bullet.repeated(12)},
        {QString::fromUtf8("\xF0\x9F\x94\x91k\xC3\xA9y-1234"),
            QString::fromUtf8("\xF0\x9F\x94\x91k\xC3\xA9y") + bullet.repeated(12)},
    };
    for (const auto& [key, masked] : cases) {
        ASSERT_TRUE(testing_support::awaited(provider(Entry::elevenLabs).saveKey(key)).saved);
        EXPECT_EQ(quillorna::KeychainProvider::masked(
                      testing_support::awaited(provider(Entry::elevenLabs).currentKey()).key.value_or(QString())),
            masked)
            << key.toStdString();
    }
    testing_support::awaited(provider(Entry::elevenLabs).saveKey(std::nullopt));
}

}  // namespace
