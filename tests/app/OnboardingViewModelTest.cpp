// The setup window's state without a display: its steps, what finishing writes, the
// existing-user test at start-up, and the key step's test of the typed key.

#include "app/OnboardingViewModel.h"
#include "app/ExistingUser.h"

#include "settings/AppSettings.h"
#include "support/QtPrinters.h"
#include "support/TaskOutcome.h"
#include "ui/KeyRegistryFixture.h"

#include "platform/DesktopApplication.h"
#include "platform/UpdaterController.h"

#include <QTest>

#include <qcoro/qcorotask.h>

namespace app_test {
namespace {

using quillorna::AppSettings;
using quillorna::OnboardingViewModel;
using quillorna::STTEngineType;
using Step = OnboardingViewModel::Step;
using KeyTestResult = OnboardingViewModel::KeyTestResult;

// Drives the setup wizard's model directly, with in-memory settings, a scripted keyring and a test
// server. The tests choose an engine, move with next() and back(), type a key, run testKey() or
// finish(), then read what reached the settings and the keyring. A typed key stays in the model
// until finish(), which must get it stored before it writes any setting. The last test covers the
// two functions that recognise an earlier user from the settings and from the keyring. This string
// is the service name under which the tests look the stored keys up.
const QString app = QStringLiteral("com.murmelink.app");

// Engines that need no key: next() and back() pass over the key step for them.
const std::vector<STTEngineType> localEngines {
    STTEngineType::appleSpeech, STTEngineType::whisper, STTEngineType::parakeet, STTEngineType::parakeetRealtime};
// Engines that need a key, so the key step lies on their way and finish() stores what was typed
// there.
const std::vector<STTEngineType> cloudEngines {
    STTEngineType::openAIRealtime, STTEngineType::deepgram, STTEngineType::elevenLabsScribe};

class OnboardingViewModelTest : public ui_test::KeyRegistryFixture
{
protected:
    // Reads the keyring's items directly instead of going through the code under test. A missing
    // item gives nullopt, which keeps it distinct from an item stored with an empty key.
    std::optional<QString> stored(const QString& account) const
    {
        const auto found = keys.items().find({app, account});
        return found == keys.items().end() ? std::nullopt : std::optional<QString>(found->second);
    }

    // Blocks until the coroutine ends while the event loop keeps running, so the server's reply
    // can still arrive. A test that needs the request left pending calls testKey() itself.
    void runKeyTest(OnboardingViewModel& wizard) { QCoro::waitFor(wizard.testKey()); }

    void clearKeys()
    {
        // A copy, because remove() changes the container the loop would otherwise be walking.
        const auto items = keys.items();
        for (const auto& item : items) {
            keys.remove(item.first.first, item.first.second);
        }
    }

    platform::RecordingUpdaterController updater;
    platform::RecordingDesktopApplication application;
    // Members are built in the order of declaration: the settings need the updater and the
    // application above them, and the model below needs the settings. Moving a line would hand
    // over an object not yet built.
    AppSettings settings {defaults, updater, application};
    OnboardingViewModel model {settings, services};
};

TEST_F(OnboardingViewModelTest, StartsAtTheEngineStepWithAppleSpeechAndNoKey)
{
    EXPECT_EQ(model.currentStep.value(), Step::engine);
    EXPECT_EQ(model.selectedEngine.value(), STTEngineType::appleSpeech);
    EXPECT_EQ(model.enteredKey.value(), QString());
    EXPECT_EQ(model.keyTestResult.value(), KeyTestResult::idle());
    std::vector<int> numbers;
    for (const Step step : OnboardingViewModel::allSteps) {
        numbers.push_back(int(step));
    }
    // The numbers are part of what is checked: the steps count from 1 to 4 without a gap, in the
    // order of allSteps.
    EXPECT_EQ(numbers, (std::vector<int> {1, 2, 3, 4}));
    // Two failures are equal only with the same message. The later tests rely on this, since they
    // compare whole results to check the sentence shown.
    EXPECT_EQ(KeyTestResult::failed("a"), KeyTestResult::failed("a"));
    EXPECT_NE(KeyTestResult::failed("a"), KeyTestResult::failed("b"));
    EXPECT_NE(KeyTestResult::ok(), KeyTestResult::idle());
}

TEST_F(OnboardingViewModelTest, NextAndBackSkipTheKeyStepExactlyForLocalEngines)
{
    struct Case {
        // One row gives the step started from and where next() and back() lead, for a local and
        // for a cloud engine.
        Step from;
        Step nextLocal, nextCloud;
        Step backLocal, backCloud;
    };
    // The ends hold still: back() from engine stays on engine and next() from done stays on done.
    // From shortcut, back() gives engine for Whisper but key for Deepgram. The key step is tried
    // with local engines too, although next() does not lead there, and it still has a way out both
    // ways.
    const Case cases[] = {
        {Step::engine, Step::shortcut, Step::key, Step::engine, Step::engine},
        {Step::key, Step::shortcut, Step::shortcut, Step::engine, Step::engine},
        {Step::shortcut, Step::done, Step::done, Step::engine, Step::key},
        {Step::done, Step::done, Step::done, Step::shortcut, Step::shortcut},
    };
    for (const bool cloud : {false, true}) {
        for (const STTEngineType engine : cloud ? cloudEngines : localEngines) {
            for (const Case& c : cases) {
                const QString context = quillorna::rawValue(engine) + QStringLiteral(" from step %1").arg(int(c.from));
                // All the state is set afresh for each row, so no row depends on where the one
                // before it ended.
                model.selectedEngine.assign(engine);
                model.enteredKey.assign(QStringLiteral("typed-key"));
                model.keyTestResult.assign(KeyTestResult::failed(QStringLiteral("earlier")));

                model.currentStep.assign(c.from);
                model.next();
                EXPECT_EQ(model.currentStep.value(), cloud ? c.nextCloud : c.nextLocal) << context.toStdString();
                // Put back because next() has just moved it; back() is to be judged from the same
                // starting step.
                model.currentStep.assign(c.from);
                model.back();
                EXPECT_EQ(model.currentStep.value(), cloud ? c.backCloud : c.backLocal) << context.toStdString();

                // Moving between steps must not cost the user the typed key or the result of an
                // earlier test.
                EXPECT_EQ(model.enteredKey.value(), QStringLiteral("typed-key")) << context.toStdString();
                EXPECT_EQ(model.keyTestResult.value(), KeyTestResult::failed(QStringLiteral("earlier")));
            }
        }
    }
    // Moving about and choosing engines writes nothing, neither a key nor the engine; that is left
    // to finish().
    EXPECT_TRUE(keys.items().empty());
    EXPECT_EQ(defaults.contains(QStringLiteral("selectedEngine")), false);
}

TEST_F(OnboardingViewModelTest, FinishWritesTheEngineTheNonBlankKeyOfACloudEngineAndTheCompletion)
{
    struct Case {
        const char* name;
        // Engines in the order the user tries them; the last one is the one finish() must write.
        std::vector<STTEngineType> chosen;
        QString typed;
        QString account;
        // What the keyring holds before and after finish(); nullopt means no item at all.
        std::optional<QString> keyBefore;
        std::optional<QString> keyAfter;
    };
    // The first row shows the trimming: the space in front and the line break behind are dropped,
    // and the result replaces "sk-old". In the last row the typed key is still in the model at
    // finish(), but Apple Speech needs none, so it is not stored.
    const Case cases[] = {
        {"OpenAI Realtime", {STTEngineType::openAIRealtime}, " sk-typed-openai\n", "llm-openai", "sk-old",
            "sk-typed-openai"},
        {"Deepgram", {STTEngineType::deepgram}, "dg-typed", "deepgram", std::nullopt, "dg-typed"},
        {"ElevenLabs", {STTEngineType::elevenLabsScribe}, "el-typed", "elevenlabs", std::nullopt, "el-typed"},
        {"a blank key keeps the stored one", {STTEngineType::deepgram}, "   ", "deepgram", "dg-stored", "dg-stored"},
        {"an empty key keeps the stored one", {STTEngineType::openAIRealtime}, "", "llm-openai", "sk-stored",
            "sk-stored"},
        {"typed for Deepgram, then Apple Speech", {STTEngineType::deepgram, STTEngineType::appleSpeech}, "dg-typed",
            "deepgram", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Settings are new for each row, and must outlive the AppSettings built on them. The
        // keyring is shared by the rows, hence the clearing below.
        platform::InMemoryUserDefaults written;
        AppSettings fresh(written, updater, application);
        clearKeys();
        if (c.keyBefore) {
            plant(c.account, *c.keyBefore);
        }
        OnboardingViewModel wizard(fresh, services);
        for (const STTEngineType engine : c.chosen) {
            wizard.selectedEngine.assign(engine);
            wizard.next();
            // For a cloud engine this goes engine, key, shortcut, and then back twice to engine,
            // ready for the next choice. For Apple Speech next() leads straight to shortcut and
            // the block is skipped.
            if (wizard.currentStep.value() == Step::key) {
                wizard.enteredKey.assign(c.typed);
                wizard.next();
                wizard.back();
                wizard.back();
            }
        }
        wizard.currentStep.assign(Step::done);
        EXPECT_TRUE(testing_support::awaited(wizard.finish()));

        EXPECT_EQ(written.string(QStringLiteral("selectedEngine")), quillorna::rawValue(c.chosen.back()));
        EXPECT_TRUE(written.boolean(QStringLiteral("hasCompletedOnboarding")));
        EXPECT_EQ(written.string(QStringLiteral("lastSeenMajorVersion")), QStringLiteral("3.15.0"));
        EXPECT_EQ(stored(c.account), c.keyAfter);
        // No other account may have received the key, which a wrong mapping from engine to account
        // would cause.
        for (const char* other : {"deepgram", "llm-openai", "elevenlabs"}) {
            if (c.account != other) {
                EXPECT_EQ(stored(other), std::nullopt) << other;
            }
        }
    }
    // Finishing stores the key without trying it out against the provider.
    EXPECT_EQ(requestCount(), 0);
}

TEST_F(OnboardingViewModelTest, AKeyTheKeyringWouldRefuseStopsAtContinueWithTheStoresSentence)
{
    // The line break is inside the key, so trimming cannot remove it, unlike one at the end.
    const QString pasted = QStringLiteral("dg-first-half\ndg-second-half");
    model.selectedEngine.assign(STTEngineType::deepgram);
    model.next();
    model.enteredKey.assign(pasted);

    model.next();

    EXPECT_EQ(model.currentStep.value(), Step::key);
    // The expected sentence is taken from the keyring's own check, so the wizard has to pass it on
    // unchanged. The dereference also relies on that check refusing this text.
    EXPECT_EQ(model.keyTestResult.value(), KeyTestResult::failed(*platform::keyRefusal(pasted)));
    EXPECT_EQ(model.enteredKey.value(), pasted);

    // Mended, it goes on; a blank key goes on too (finish then stores nothing).
    model.enteredKey.assign(QStringLiteral("dg-first-half"));
    model.next();
    EXPECT_EQ(model.currentStep.value(), Step::shortcut);
    // Back on the key step, since Deepgram is a cloud engine; next() then judges the blank key
    // from there.
    model.back();
    model.enteredKey.assign(QStringLiteral("  "));
    model.next();
    EXPECT_EQ(model.currentStep.value(), Step::shortcut);
    EXPECT_EQ(requestCount(), 0);
}

TEST_F(OnboardingViewModelTest, AKeyTheKeyringDoesNotTakeKeepsTheSetupOpenOnTheKeyStep)
{
    struct Case {
        const char* name;
        // The two ways storing can fail: no keyring to talk to, or one that answers with a
        // refusal, whose reason goes into the message.
        bool keyringRunning;
        std::optional<QString> refusal;
        QString message;
    };
    const Case cases[] = {
        {"no keyring", false, std::nullopt, platform::KeyStore::keyringNeededMessage()},
        {"the keyring refuses", true, QStringLiteral("locked"), platform::KeyStore::keyringRefusedMessage("locked")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::InMemoryUserDefaults written;
        AppSettings fresh(written, updater, application);
        OnboardingViewModel wizard(fresh, services);
        keys.keyringRunning = c.keyringRunning;
        keys.refusal = c.refusal;
        wizard.selectedEngine.assign(STTEngineType::deepgram);
        wizard.enteredKey.assign(QStringLiteral("dg-typed"));
        // Jumps over next() and its check of the key, so the failure can come only from finish()
        // itself.
        wizard.currentStep.assign(Step::done);
        // Counted after the settings and the wizard are built, so only what finish() writes can
        // make a difference.
        const int writesBefore = written.writeCount;

        EXPECT_FALSE(testing_support::awaited(wizard.finish()));

        EXPECT_FALSE(wizard.isFinished());
        EXPECT_EQ(wizard.currentStep.value(), Step::key);
        EXPECT_EQ(wizard.keyTestResult.value(), KeyTestResult::failed(c.message));
        EXPECT_EQ(wizard.enteredKey.value(), QStringLiteral("dg-typed"));
        EXPECT_FALSE(written.contains(QStringLiteral("hasCompletedOnboarding")));
        EXPECT_FALSE(written.contains(QStringLiteral("lastSeenMajorVersion")));
        // Not even the engine: the next start would take its user for an earlier one and
        // skip the setup for good, on a cloud engine without a key.
        EXPECT_EQ(written.writeCount, writesBefore);
        EXPECT_FALSE(written.contains(QStringLiteral("selectedEngine")));
        // The live settings object must be as untouched as the store beneath it.
        EXPECT_EQ(fresh.selectedEngine(), STTEngineType::appleSpeech);
        // A second AppSettings on the same store sees what the next start would load.
        EXPECT_FALSE(quillorna::settingsShowEarlierUse(AppSettings(written, updater, application)));

        // Once the keyring takes it, the setup finishes.
        keys.keyringRunning = true;
        keys.refusal.reset();
        // The same wizard is used again: a failed finish() must leave it able to succeed later,
        // with the typed key still in place.
        EXPECT_TRUE(testing_support::awaited(wizard.finish()));
        EXPECT_EQ(stored("deepgram"), QStringLiteral("dg-typed"));
        EXPECT_TRUE(written.boolean(QStringLiteral("hasCompletedOnboarding")));
        EXPECT_EQ(fresh.selectedEngine(), STTEngineType::deepgram);
        // The keyring outlives the row, and a stored key would carry over into the next one.
        clearKeys();
    }
}

TEST_F(OnboardingViewModelTest, TheTypedKeyIsTestedAsItIsAndNothingIsStored)
{
    // A refusal first, so that the result can be told from the success served further down.
    server.serve("/v1/projects", {401, {}, {}, std::nullopt});
    plant("deepgram", "dg-stored");
    model.selectedEngine.assign(STTEngineType::deepgram);
    model.enteredKey.assign(QStringLiteral("  dg-typed  "));

    runKeyTest(model);

    ASSERT_EQ(server.requests().size(), 1u);
    // The typed key is sent, not the stored "dg-stored", and without the blanks around it.
    EXPECT_EQ(server.requests().back().headers.value("authorization"), "Token dg-typed");
    EXPECT_EQ(model.keyTestResult.value(), KeyTestResult::failed(QStringLiteral("Deepgram returned HTTP 401")));
    EXPECT_EQ(stored("deepgram"), QStringLiteral("dg-stored"));

    server.serve("/v1/projects", {200, {}, {}, std::nullopt});
    runKeyTest(model);
    EXPECT_EQ(model.keyTestResult.value(), KeyTestResult::ok());
    // Passing the test does not store the key either; only finish() does.
    EXPECT_EQ(stored("deepgram"), QStringLiteral("dg-stored"));
}

TEST_F(OnboardingViewModelTest, ABlankKeyFailsWithNoKeyConfiguredAndSendsNothingNotEvenToTheRelay)
{
    // Every provider would answer with success, and so would the relay, so a request sent by
    // mistake could not pass for the expected failure.
    testing_support::answerChatCompletions(server, testing_support::jsonResponse(200, "{}"));
    server.serve("/v1/projects", {200, {}, {}, std::nullopt});
    server.serve("/v1/user", {200, {}, {}, std::nullopt});
    // A stored key does not stand in for the blank typed one.
    for (const char* account : {"deepgram", "elevenlabs", "llm-openai"}) {
        plant(account, "stored-key");
    }
    for (const STTEngineType engine : cloudEngines) {
        for (const QString& blank : {QString(), QStringLiteral("   "), QStringLiteral("\t\n")}) {
            model.selectedEngine.assign(engine);
            model.enteredKey.assign(blank);
            // Starts from a success, so the failure seen below must have been set by this run and
            // not left over from the previous one.
            model.keyTestResult.assign(KeyTestResult::ok());
            runKeyTest(model);
            EXPECT_EQ(model.keyTestResult.value(), KeyTestResult::failed(QStringLiteral("No key configured")))
                << quillorna::rawValue(engine).toStdString();
        }
    }
    EXPECT_EQ(requestCount(), 0) << server.requestedPaths().join(", ").toStdString();
    for (const char* account : {"deepgram", "elevenlabs", "llm-openai"}) {
        EXPECT_EQ(stored(account), QStringLiteral("stored-key")) << account;
    }
}

TEST_F(OnboardingViewModelTest, OnlyTheLatestTestSetsTheBadgeAndNoneAfterFinish)
{
    server.serve("/v1/projects", {401, {}, {}, std::nullopt});
    server.serve("/v1/user", {200, {}, {}, std::nullopt});
    // The server keeps the reply back until release(), which lets the test decide which of two
    // replies comes last.
    server.hold("/v1/projects");
    model.selectedEngine.assign(STTEngineType::deepgram);
    model.enteredKey.assign(QStringLiteral("dg-typed"));
    // The task is kept, not awaited: the request has to be on its way while the test goes on, and
    // the task is waited for once the reply is released.
    QCoro::Task<> first = model.testKey();
    // Makes sure the first request has reached the server before the engine changes; otherwise the
    // two tests might not overlap.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.heldRequestCount() == 1; }, 5000));

    // The user comes back with ElevenLabs and tests again while the first test waits.
    model.selectedEngine.assign(STTEngineType::elevenLabsScribe);
    runKeyTest(model);
    EXPECT_EQ(model.keyTestResult.value(), KeyTestResult::ok());
    server.release("/v1/projects");
    // Lets the older test run to its end, so that its late 401 has had its chance to overwrite the
    // result.
    QCoro::waitFor(std::move(first));
    EXPECT_EQ(model.keyTestResult.value(), KeyTestResult::ok()) << "the older test's 401 came last";

    // A refusal at Continue is newer than a test still running.
    server.hold("/v1/user");
    model.enteredKey.assign(QStringLiteral("el-typed"));
    QCoro::Task<> running = model.testKey();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.heldRequestCount() == 1; }, 5000));
    // A control character at the end, which the keyring's check refuses, so next() sets a failure
    // instead of moving on.
    const QString refused = QStringLiteral("el-typed\x01");
    model.enteredKey.assign(refused);
    // next() checks the key only when leaving the key step, and the wizard has not been there in
    // this test.
    model.currentStep.assign(Step::key);
    model.next();
    server.release("/v1/user");
    // The released reply is a 200, so a stale result would show as a success in place of the
    // refusal.
    QCoro::waitFor(std::move(running));
    EXPECT_EQ(model.keyTestResult.value(), KeyTestResult::failed(*platform::keyRefusal(refused)));

    // A test still running at finish changes nothing.
    model.enteredKey.assign(QStringLiteral("el-final"));
    server.hold("/v1/user");
    QCoro::Task<> late = model.testKey();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.heldRequestCount() == 1; }, 5000));
    // Taken while the request is still held; whatever the badge shows at this moment is what must
    // remain.
    const KeyTestResult atFinish = model.keyTestResult.value();
    // finish() succeeds with the request still held, so it does not wait for a running key test.
    EXPECT_TRUE(testing_support::awaited(model.finish()));
    server.release("/v1/user");
    QCoro::waitFor(std::move(late));
    EXPECT_EQ(model.keyTestResult.value(), atFinish);
    EXPECT_EQ(stored("elevenlabs"), QStringLiteral("el-final"));
}

using ExistingUserTest = OnboardingViewModelTest;

TEST_F(ExistingUserTest, EachSignOfEarlierUseInTheSettingsOrTheKeyringCounts)
{
    struct Case {
        const char* name;
        // Puts one sign of earlier use in place, in the given settings or in the shared keyring.
        std::function<void(AppSettings&)> arrange;
        // The two answers are expected separately, since one function looks only at the settings
        // and the other at the keyring.
        bool inSettings;
        bool inKeyring;
    };
    quillorna::Profile mail;
    mail.id = QUuid::createUuid();
    mail.name = QStringLiteral("Mail");
    // An OpenAI key counts under its older service name too. Groq and Gemini keys alone do not
    // count, nor does an item whose key is empty. The lambdas that plant keys or use the profile
    // capture by reference, which holds because they run inside this test.
    const Case cases[] = {
        {"fresh settings, no keys", [](AppSettings&) {}, false, false},
        {"another engine", [](AppSettings& s) { s.setSelectedEngine(STTEngineType::whisper); }, true, false},
        {"a second profile", [&](AppSettings& s) { s.setProfiles(s.profiles() << mail); }, true, false},
        {"a vocabulary",
            [](AppSettings& s) {
                s.setGlossary({{QUuid::createUuid(), "Quillorna", {}}});
            },
            true, false},
        {"a custom preset",
            [](AppSettings& s) {
                s.setCustomPresets({{QUuid::createUuid(), "Short", "Keep it short."}});
            },
            true, false},
        {"an OpenAI key", [&](AppSettings&) { plant("llm-openai", "sk-1234567890"); }, false, true},
        {"an older OpenAI item", [&](AppSettings&) { keys.plant("com.murmelink.openai-api-key", "openai", "sk-o"); },
            false, true},
        {"a Deepgram key", [&](AppSettings&) { plant("deepgram", "dg"); }, false, true},
        {"an ElevenLabs key", [&](AppSettings&) { plant("elevenlabs", "el"); }, false, true},
        {"an OpenRouter key", [&](AppSettings&) { plant("llm-openrouter", "or"); }, false, true},
        {"a DeepL key", [&](AppSettings&) { plant("deepl-api-key", "dl:fx"); }, false, true},
        {"only a Groq key", [&](AppSettings&) { plant("llm-groq", "gsk_1"); }, false, false},
        {"only a Gemini key", [&](AppSettings&) { plant("llm-gemini", "AIza1"); }, false, false},
        {"an empty stored key", [&](AppSettings&) { plant("deepgram", ""); }, false, false},
        {"keys but no keyring",
            [&](AppSettings&) {
                plant("deepgram", "dg");
                // Turned off after planting: the key is there, but with no keyring running the
                // answer must be no.
                keys.keyringRunning = false;
            },
            false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::InMemoryUserDefaults written;
        AppSettings fresh(written, updater, application);
        clearKeys();
        // A row may have switched the keyring off, and the next one must not inherit that.
        keys.keyringRunning = true;
        c.arrange(fresh);

        EXPECT_EQ(quillorna::settingsShowEarlierUse(fresh), c.inSettings);
        EXPECT_EQ(testing_support::awaited(quillorna::keyringShowsEarlierUse(services)), c.inKeyring);
    }
}

}  // namespace
}  // namespace app_test
