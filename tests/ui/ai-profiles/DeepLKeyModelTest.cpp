/*
 * Checks how the settings page loads, saves and removes the DeepL key, and what it shows when the
 * store refuses one. A test opens the page over an in-memory key store and works it through the
 * calls its field and buttons use. Saving and removing go on in the background, so the event loop
 * has to run until no work is in flight before results are read. What the page reports and what
 * the store really holds are looked at separately, through storedDeepLKey.
 */
#include "AISettingsFixture.h"
#include "platform/BackgroundWork.h"
#include "support/EventLoopWait.h"
#include "support/TaskOutcome.h"

#include <QSignalSpy>

namespace {

using namespace testing_support;
using quillorna::AISettingsModel;

using DeepLKeySection = AISettingsFixture;
using SaveStatus = AISettingsModel::DeepLSaveStatus;

// Looks into the store's items directly and not through the page, so a page that merely claims to
// have saved is found out. No entry gives nullopt, which differs from an empty key.
std::optional<QString> storedDeepLKey(const platform::InMemoryKeyStore& keys)
{
    const auto found = keys.items().find({"com.murmelink.app", "deepl-api-key"});
    return found == keys.items().end() ? std::nullopt : std::optional<QString>(found->second);
}

TEST_F(DeepLKeySection, AStoredKeyFillsTheFieldWhenThePageOpens)
{
    // The key has to be there before openPage, since the field is filled on opening.
    keys.plant("com.murmelink.app", "deepl-api-key", "stored:fx");
    const auto page = openPage();
    EXPECT_EQ(page->deepLKeyInput(), "stored:fx");
    EXPECT_TRUE(page->hasStoredDeepLKey());
    EXPECT_EQ(page->deepLSaveStatus(), SaveStatus::idle);
}

TEST_F(DeepLKeySection, SavingStoresTheTrimmedKeyAndRemovingClearsEverything)
{
    const auto page = openPage();
    EXPECT_FALSE(page->canSaveDeepLKey());
    // Blanks and line breaks at the ends are trimmed, so this counts as an empty field.
    page->setDeepLKeyInput(" \n");
    EXPECT_FALSE(page->canSaveDeepLKey());

    page->setDeepLKeyInput("  new-key:fx\n");
    page->toggleShowDeepLKey();
    page->saveDeepLKey();
    testing_support::runEventLoopUntil([] { return platform::backgroundWorkInFlight() == 0; });
    EXPECT_EQ(storedDeepLKey(keys), "new-key:fx");
    EXPECT_EQ(page->deepLSaveStatus(), SaveStatus::saved);
    EXPECT_TRUE(page->hasStoredDeepLKey());
    EXPECT_FALSE(page->deepLSaveFailure());

    // Typing does not hide the mark.
    page->setDeepLKeyInput("other");
    EXPECT_EQ(page->deepLSaveStatus(), SaveStatus::saved);

    page->removeDeepLKey();
    testing_support::runEventLoopUntil([] { return platform::backgroundWorkInFlight() == 0; });
    EXPECT_FALSE(storedDeepLKey(keys));
    EXPECT_EQ(page->deepLKeyInput(), "");
    EXPECT_EQ(page->deepLSaveStatus(), SaveStatus::idle);
    EXPECT_FALSE(page->hasStoredDeepLKey());
    EXPECT_FALSE(page->deepLTestStatus());
    // Removing clears the key, the mark and the test line, but the field stays readable as toggled
    // above.
    EXPECT_TRUE(page->showDeepLKey());
    expectNoLogLineHolds("new-key");
}

TEST_F(DeepLKeySection, ARefusedSaveShowsTheStoresSentenceAndKeepsTheOldKey)
{
    keys.plant("com.murmelink.app", "deepl-api-key", "old-key");
    const auto page = openPage();

    // Trimming does not reach a line break in the middle, so the key gets as far as the refusal.
    page->setDeepLKeyInput("first-line\nsecond-line");
    page->saveDeepLKey();
    testing_support::runEventLoopUntil([] { return platform::backgroundWorkInFlight() == 0; });
    EXPECT_EQ(page->deepLSaveStatus(), SaveStatus::idle);
    ASSERT_TRUE(page->deepLSaveFailure());
    EXPECT_TRUE(page->deepLSaveFailure()->startsWith("The key contains a line break"));
    EXPECT_EQ(storedDeepLKey(keys), "old-key");

    keys.keyringRunning = false;
    page->setDeepLKeyInput("new-key");
    page->saveDeepLKey();
    testing_support::runEventLoopUntil([] { return platform::backgroundWorkInFlight() == 0; });
    // The second failure replaces the first sentence.
    EXPECT_EQ(page->deepLSaveFailure(), platform::KeyStore::keyringNeededMessage());
    keys.keyringRunning = true;
    EXPECT_EQ(storedDeepLKey(keys), "old-key");
}

TEST_F(DeepLKeySection, AKeyStoredElsewhereShowsAtTheNextRedraw)
{
    const auto page = openPage();
    EXPECT_FALSE(page->hasStoredDeepLKey());
    // The key goes in through the translation service, past the page. The page is told nothing by
    // the test and still reports the key when asked.
    testing_support::awaited(translation.saveDeepLKey("from-connections"));
    testing_support::runEventLoopUntil([] { return platform::backgroundWorkInFlight() == 0; });
    EXPECT_TRUE(page->hasStoredDeepLKey());
}

}  // namespace
