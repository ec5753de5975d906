/*
 * Tests the store for the most recent dictation: its trimmed text, delivery status and time, held
 * in memory and, while a retention callback says yes, also in user defaults under "lastDictation."
 * keys. Changes are posted rather than made at once, so a test calls record or updateStatus, runs
 * the posted work and only then looks. The fixture's defaults, clock, flag and clipboard string
 * are shared by the stores a test makes, so building a second store over the same defaults acts as
 * a restart.
 */
#include "pipeline/LastDictationStore.h"
#include "platform/DesktopApplication.h"
#include "platform/UpdaterController.h"
#include "platform/scripted/FakeClock.h"
#include "platform/scripted/InMemoryUserDefaults.h"

#include "settings/AppSettings.h"
#include "support/LogCapture.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using quillorna::DeliveryStatus;
using quillorna::LastDictationStore;

class LastDictationStoreTest : public ::testing::Test
{
protected:
    // The store asks the retention callback again for later changes, so a test can flip
    // retainOnDisk after the store exists. Both lambdas capture the fixture, which therefore has
    // to outlive the store.
    std::unique_ptr<LastDictationStore> makeStore()
    {
        return std::make_unique<LastDictationStore>(
            defaults, clock, [this] { return retainOnDisk; }, [this](const QString& text) { clipboard = text; });
    }
    // Without this call after a change, the store still shows its old state, because the change
    // waits in the event queue.
    static void runPostedWork() { QCoreApplication::processEvents(); }

    platform::InMemoryUserDefaults defaults;
    platform::FakeClock clock;
    bool retainOnDisk = true;
    QString clipboard;
};

TEST_F(LastDictationStoreTest, RecordsTrimmedTextOnALaterTurnAndPersistsWhileRetained)
{
    auto store = makeStore();
    store->record("  hello world \n");
    EXPECT_FALSE(store->hasContent()) << "the change runs after the caller's current work";
    runPostedWork();
    EXPECT_EQ(store->lastTranscribed(), QStringLiteral("hello world"));
    EXPECT_EQ(store->lastDeliveryStatus(), DeliveryStatus::transcribed);
    EXPECT_EQ(defaults.string("lastDictation.text"), QStringLiteral("hello world"));
    EXPECT_EQ(defaults.string("lastDictation.status"), QStringLiteral("transcribed"));

    store->updateStatus(DeliveryStatus::delivered);
    runPostedWork();
    EXPECT_EQ(defaults.string("lastDictation.status"), QStringLiteral("delivered"));

    // A second store reads what the first one wrote. The time compares equal to clock.now()
    // because nothing moves the fake clock between recording and reloading.
    auto reloaded = makeStore();
    EXPECT_EQ(reloaded->lastTranscribed(), QStringLiteral("hello world"));
    EXPECT_EQ(reloaded->lastDeliveryStatus(), DeliveryStatus::delivered);
    EXPECT_EQ(reloaded->lastTranscribedAt(), clock.now());
}

TEST_F(LastDictationStoreTest, BlankTextChangesNothing)
{
    auto store = makeStore();
    store->record(" \n\t ");
    runPostedWork();
    EXPECT_FALSE(store->hasContent());
    // Counting writes is stricter than looking for keys: it also rules out a write that leaves the
    // defaults looking the same.
    EXPECT_EQ(defaults.writeCount, 0);
}

TEST_F(LastDictationStoreTest, WithRetentionOffNothingReachesTheDiskButMemoryKeepsIt)
{
    retainOnDisk = true;
    auto store = makeStore();
    store->record("from before");
    runPostedWork();

    // Flipping the flag alone purges nothing. Memory moves on to "private", while the disk keeps
    // the earlier text together with its earlier status, so the stored pair never mixes two
    // dictations.
    retainOnDisk = false;
    store->record("private");
    store->updateStatus(DeliveryStatus::copiedToClipboard);
    runPostedWork();
    EXPECT_EQ(store->lastTranscribed(), QStringLiteral("private"));
    EXPECT_EQ(defaults.string("lastDictation.text"), QStringLiteral("from before"));
    EXPECT_EQ(defaults.string("lastDictation.status"), QStringLiteral("transcribed"));
}

TEST_F(LastDictationStoreTest, DiskCopyExpiresOnlyWhenStrictlyOlderThanADay)
{
    // The limit is 86400 seconds, 24 times 3600. A copy exactly that old still loads; one second
    // more and it is gone. All three keys are written afresh in each round, so no round depends on
    // what the previous one removed.
    for (const auto& [ageSeconds, loads] :
        std::vector<std::pair<qint64, bool>> {{86399, true}, {86400, true}, {86401, false}}) {
        defaults.setString("lastDictation.text", "kept?");
        defaults.setDouble("lastDictation.date", static_cast<double>(clock.now().toSecsSinceEpoch() - ageSeconds));
        defaults.setString("lastDictation.status", "delivered");
        // No posted work is run before the checks, so loading the copy, and removing its keys when
        // it has expired, must both be finished when the constructor returns.
        auto store = makeStore();
        EXPECT_EQ(store->hasContent(), loads) << ageSeconds;
        EXPECT_EQ(defaults.contains("lastDictation.text"), loads) << ageSeconds;
        EXPECT_EQ(defaults.contains("lastDictation.status"), loads) << ageSeconds;
    }
}

TEST_F(LastDictationStoreTest, UnknownStatusOrDateLoadLeniently)
{
    defaults.setString("lastDictation.text", "text");
    // A date that is not a number leaves the time unset and does not count as expired, so the text
    // survives. The status is compared with its exact spelling: "Delivered" is not the stored form
    // "delivered" and reads as none.
    defaults.setString("lastDictation.date", "yesterday");
    defaults.setString("lastDictation.status", "Delivered");
    auto store = makeStore();
    EXPECT_EQ(store->lastTranscribed(), QStringLiteral("text"));
    EXPECT_FALSE(store->lastTranscribedAt().has_value());
    EXPECT_EQ(store->lastDeliveryStatus(), DeliveryStatus::none);
}

TEST_F(LastDictationStoreTest, PurgeForgetsMemoryAndDisk)
{
    auto store = makeStore();
    store->record("secret");
    runPostedWork();
    store->purgePersistedLastDictation();
    runPostedWork();
    EXPECT_FALSE(store->hasContent());
    EXPECT_EQ(store->lastDeliveryStatus(), DeliveryStatus::none);
    EXPECT_FALSE(defaults.contains("lastDictation.text"));
    EXPECT_FALSE(defaults.contains("lastDictation.date"));
    // The purge has to be followed through to a synchronize; how many are requested in total is
    // left open.
    EXPECT_GE(defaults.synchronizeCount, 1);
}

TEST_F(LastDictationStoreTest, SwitchingRetentionOffInTheSettingsPurgesTheStoredCopy)
{
    testing_support::LogCapture quiet;
    platform::RecordingUpdaterController updater;
    platform::RecordingDesktopApplication application;
    quillorna::AppSettings settings(defaults, updater, application);
    // The two objects refer to each other: the store's callback reads the settings, so they must
    // exist first, and the store is then registered with them as the purger.
    LastDictationStore store(
        defaults, clock, [&] { return settings.retainLastDictationOnDisk(); }, [](const QString&) {});
    settings.setLastDictationPurger(&store);

    // No retention setting has been made yet, so finding the text in the defaults also shows that
    // retention is on by default.
    store.record("private words");
    runPostedWork();
    ASSERT_TRUE(defaults.contains("lastDictation.text"));

    settings.setRetainLastDictationOnDisk(true);
    runPostedWork();
    EXPECT_TRUE(store.hasContent()) << "switching retention on keeps the copy";

    settings.setRetainLastDictationOnDisk(false);
    runPostedWork();
    EXPECT_FALSE(store.hasContent());
    for (const char* key : {"lastDictation.text", "lastDictation.date", "lastDictation.status"}) {
        EXPECT_FALSE(defaults.contains(key)) << key;
    }

    // With retention off a new dictation stays in memory only.
    store.record("kept in memory");
    runPostedWork();
    EXPECT_TRUE(store.hasContent());
    EXPECT_FALSE(defaults.contains("lastDictation.text"));
}

TEST_F(LastDictationStoreTest, CopyPutsTheTextOnTheClipboardOnlyWhenThereIsOne)
{
    auto store = makeStore();
    // With nothing recorded the call reports false and the clipboard callback leaves no text;
    // after the record has run, the same call reports true.
    EXPECT_FALSE(store->copyToClipboard());
    EXPECT_TRUE(clipboard.isEmpty());
    store->record("copy me");
    runPostedWork();
    EXPECT_TRUE(store->copyToClipboard());
    EXPECT_EQ(clipboard, QStringLiteral("copy me"));
}

}  // namespace
