#include "platform/KeyService.h"
#include "platform/BackgroundWork.h"
#include "platform/scripted/InMemoryKeyStore.h"

#include "support/EventLoopWait.h"
#include "support/TaskOutcome.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;
using platform::KeyLookup;
using platform::KeySaveResult;
using platform::KeyStore;
using testing_support::runToEnd;

const QString service = QStringLiteral("com.example.keys");
const QString account = QStringLiteral("deepgram");

// What the call answered, or nothing when it did not end within the bound.
template <typename T> std::optional<T> endsWithin(QCoro::Task<T> task, std::chrono::milliseconds bound)
{
    auto outcome = std::make_shared<std::optional<T>>();
    QObject context;
    QCoro::connect(std::move(task), &context, [outcome](const T& value) { *outcome = value; });
    testing_support::runEventLoopUntil([&] { return outcome->has_value(); }, bound);
    return *outcome;
}

class KeyServiceTest : public ::testing::Test
{
protected:
    void SetUp() override { keys.service().setAnswerTime(200ms); }

    KeyLookup lookup(bool again = false) { return *runToEnd(keys.service().lookup(service, account, again)).value; }

    platform::InMemoryKeyStore keys;
};

TEST_F(KeyServiceTest, ASilentKeyringEndsEveryCallerWithNoAnswerAndItsLateAnswerStillCounts)
{
    keys.plant(service, account, QStringLiteral("dg-stored"));
    keys.silence();
    QSignalSpy changes(&keys.service(), &platform::KeyService::keyChanged);

    const KeyLookup read = lookup();
    EXPECT_EQ(read.key, std::nullopt);
    EXPECT_TRUE(read.keyringSilent);
    EXPECT_FALSE(read.answered());
    EXPECT_EQ(keys.service().known(service, account), read);
    EXPECT_EQ(changes.size(), 1);

    const KeySaveResult saved = *runToEnd(keys.service().save(service, account, QStringLiteral("dg-new"))).value;
    EXPECT_FALSE(saved.saved);
    EXPECT_EQ(saved.failureMessage, KeyStore::keyringSilentWriteMessage());
    const KeySaveResult removed = *runToEnd(keys.service().remove(service, account)).value;
    EXPECT_FALSE(removed.saved);
    EXPECT_EQ(removed.failureMessage, KeyStore::keyringSilentWriteMessage());
    EXPECT_EQ(keys.mainThreadCalls, 0) << "the keyring is never asked on the main thread";

    // The keyring answers at last: the reading, the save and the removal it held end in
    // that order, and what they did is what is known.
    keys.answerAgain();
    ASSERT_TRUE(testing_support::runEventLoopUntil([&] { return platform::backgroundWorkInFlight() == 0; }));
    EXPECT_EQ(keys.items().count({service, account}), 0u);
    EXPECT_EQ(keys.service().known(service, account), KeyLookup {});
    EXPECT_EQ(lookup(), KeyLookup {});
}

// Once a call went unanswered, the calls behind it would each wait out an answer time of
// their own: they are answered at once instead, until the keyring answers again.
TEST_F(KeyServiceTest, AfterOneUnansweredCallTheNextAreAnsweredAtOnceUntilTheKeyringAnswersAgain)
{
    const QString other = QStringLiteral("elevenlabs");
    keys.plant(service, account, QStringLiteral("dg-stored"));
    keys.plant(service, other, QStringLiteral("el-stored"));
    keys.silence();
    EXPECT_TRUE(lookup(true).keyringSilent);

    // Longer than any test may take.
    keys.service().setAnswerTime(std::chrono::hours(1));
    // A call that waited for it would not end within the bound.
    const auto read = endsWithin(keys.service().lookup(service, other, true), 10s);
    ASSERT_TRUE(read) << "the reading waited for the keyring that left a call unanswered";
    EXPECT_TRUE(read->keyringSilent);
    EXPECT_EQ(keys.service().known(service, other), read);
    const auto saved = endsWithin(keys.service().save(service, other, QStringLiteral("el-new")), 10s);
    ASSERT_TRUE(saved) << "the save waited";
    EXPECT_EQ(saved->failureMessage, KeyStore::keyringSilentWriteMessage());
    const auto removed = endsWithin(keys.service().remove(service, account), 10s);
    ASSERT_TRUE(removed) << "the removal waited";
    EXPECT_EQ(removed->failureMessage, KeyStore::keyringSilentWriteMessage());

    // The keyring answers again: what was asked meanwhile is done in order and counts, and
    // the next calls wait for the keyring's answers as before.
    keys.answerAgain();
    ASSERT_TRUE(testing_support::runEventLoopUntil([&] { return platform::backgroundWorkInFlight() == 0; }));
    EXPECT_EQ(keys.items().count({service, account}), 0u);
    EXPECT_EQ(keys.service().known(service, other)->key, "el-new");
    keys.plant(service, other, QStringLiteral("el-by-another-program"));
    EXPECT_EQ(lookup(true), KeyLookup {});
    EXPECT_EQ(runToEnd(keys.service().lookup(service, other, true)).value->key, "el-by-another-program");
}

// A reading asked for after a write finds what was written, even while a reading asked for
// before the write is still under way: a dictation that starts right after a save while a
// row reads the key again uses the saved key.
TEST_F(KeyServiceTest, AReadingAskedAfterASaveFindsTheSavedKey)
{
    keys.service().setAnswerTime(30s);
    for (const bool again : {true, false}) {
        SCOPED_TRACE(again ? "read anew" : "read as known");
        keys.plant(service, account, QStringLiteral("dg-before"));
        ASSERT_EQ(lookup(true).key, "dg-before");
        keys.holdReads();
        auto refresh = keys.service().lookup(service, account, true);
        auto saving = keys.service().save(service, account, QStringLiteral("dg-saved"));
        auto dictation = keys.service().lookup(service, account, again);
        keys.releaseReads();
        EXPECT_TRUE(runToEnd(std::move(saving)).value->saved);
        EXPECT_EQ(runToEnd(std::move(dictation)).value->key, "dg-saved");
        runToEnd(std::move(refresh));
        EXPECT_EQ(keys.service().known(service, account)->key, "dg-saved");
    }
}

TEST_F(KeyServiceTest, ReadersOfOneKeyShareOneReadingAndThenTheAnswer)
{
    keys.plant(service, account, QStringLiteral("dg-stored"));
    keys.holdReads();
    auto first = keys.service().lookup(service, account);
    auto second = keys.service().lookup(service, account);
    keys.releaseReads();
    EXPECT_EQ(runToEnd(std::move(first)).value->key, "dg-stored");
    EXPECT_EQ(runToEnd(std::move(second)).value->key, "dg-stored");
    EXPECT_EQ(lookup().key, "dg-stored");
    EXPECT_EQ(keys.reads, 1) << "the second reader joins the first, and the answer is remembered";

    keys.plant(service, account, QStringLiteral("dg-by-another-program"));
    EXPECT_EQ(lookup(true).key, "dg-by-another-program") << "reading again asks the keyring";
    EXPECT_EQ(keys.reads, 2);
}

// A write the keyring did not make says why and leaves what is known of the key as it was.
TEST_F(KeyServiceTest, AWriteTheKeyringDidNotMakeIsReportedAndTheKeyStays)
{
    struct Case {
        const char* keyring;
        std::function<void(platform::InMemoryKeyStore&)> arrange;
        QString removal;
        QString save;
    };
    const std::vector<Case> cases {
        {"keeps keys", [](auto& store) { store.removalRefusal = QStringLiteral("the collection is locked"); },
            KeyStore::keyringKeptMessage(QStringLiteral("the collection is locked")), QString()},
        {"is not running", [](auto& store) { store.keyringRunning = false; }, KeyStore::keyringNeededToRemoveMessage(),
            KeyStore::keyringNeededMessage()},
    };
    for (const Case& c : cases) {
        platform::InMemoryKeyStore store;
        store.service().setAnswerTime(5s);
        store.plant(service, account, QStringLiteral("dg-stored"));
        ASSERT_EQ(runToEnd(store.service().lookup(service, account)).value->key, "dg-stored") << c.keyring;
        c.arrange(store);
        QSignalSpy changes(&store.service(), &platform::KeyService::keyChanged);

        const KeySaveResult removed = *runToEnd(store.service().remove(service, account)).value;
        EXPECT_FALSE(removed.saved) << c.keyring;
        EXPECT_EQ(removed.failureMessage, c.removal) << c.keyring;
        EXPECT_EQ(store.items().at({service, account}), "dg-stored") << c.keyring;
        EXPECT_EQ(store.service().known(service, account)->key, "dg-stored") << c.keyring;
        EXPECT_EQ(changes.size(), 0) << c.keyring;
        if (!c.save.isEmpty()) {
            const KeySaveResult saved = *runToEnd(store.service().save(service, account, QStringLiteral("x"))).value;
            EXPECT_EQ(saved.failureMessage, c.save) << c.keyring;
        }
    }
}

TEST_F(KeyServiceTest, ASaveIsTrimmedAndARemovalOfNoKeyIsDone)
{
    QSignalSpy changes(&keys.service(), &platform::KeyService::keyChanged);
    EXPECT_TRUE(runToEnd(keys.service().save(service, account, QStringLiteral("  dg-new\n"))).value->saved);
    EXPECT_EQ(keys.items().at({service, account}), "dg-new");
    EXPECT_EQ(keys.service().known(service, account)->key, "dg-new");
    EXPECT_EQ(changes.size(), 1);

    const KeySaveResult refused = *runToEnd(keys.service().save(service, account, QStringLiteral("a\nb"))).value;
    EXPECT_FALSE(refused.saved);
    EXPECT_EQ(keys.items().at({service, account}), "dg-new");

    EXPECT_TRUE(runToEnd(keys.service().remove(service, account)).value->saved);
    EXPECT_TRUE(runToEnd(keys.service().remove(service, account)).value->saved) << "none stored is what was asked";
    EXPECT_EQ(keys.service().known(service, account), KeyLookup {});
}

}  // namespace
