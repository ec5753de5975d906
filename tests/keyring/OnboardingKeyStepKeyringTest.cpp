// The setup window's key test against a real Secret Service (see SecretServiceKeyStoreTest
// for how it is started) and local services: the typed key is what the service gets,
// and the keyring holds the user's stored key before, during and after every test.

#include "KeyringFixture.h"

#include "app/OnboardingViewModel.h"

#include "pipeline/LLMService.h"
#include "pipeline/TranslationService.h"
#include "platform/DesktopApplication.h"
#include "platform/UpdaterController.h"
#include "platform/linux/LibsecretKeyStore.h"
#include "platform/scripted/InMemoryUserDefaults.h"
#include "settings/AppSettings.h"
#include "support/LocalHttpServer.h"
#include "support/PrivateSecretService.h"
#include "support/QtPrinters.h"
#include "support/ServiceReplies.h"
#include "support/TaskOutcome.h"

#include <QNetworkAccessManager>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

namespace {

using namespace testing_support;
using quillorna::OnboardingViewModel;
using quillorna::STTEngineType;
using KeyTestResult = OnboardingViewModel::KeyTestResult;

class OnboardingKeyStepKeyringTest : public keyring_test::KeyringTest
{
protected:
    void SetUp() override
    {
        KeyringTest::SetUp();
        // A skip or a failed ASSERT in the base SetUp() returns from that function only. Without
        // this check the code below would use the key store with no keyring on the bus.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        // Clears the accounts the three engines use, so that a lookup expecting nothing does not
        // meet a key from an earlier test in the same process.
        for (const char* account : {"deepgram", "elevenlabs", "llm-openai"}) {
            keys.remove(programKeyringService, QString::fromLatin1(account));
        }
        // Both key checks are answered with 200 unless a test serves the path again, as the one
        // with overlapping tests does with 401.
        server.serve("/v1/projects", {200, {}, {}, std::nullopt});
        server.serve("/v1/user", {200, {}, {}, std::nullopt});
        answerChatCompletions(server, jsonResponse(200, chatCompletionReply("hello")));
    }

    // What another program finds in the keyring.
    std::optional<QString> lookUp(const QString& account)
    {
        // The one-argument lookUp() hides the inherited one, so the base class has to be named
        // here.
        return KeyringTest::lookUp(programKeyringService, account);
    }

    void store(const QString& account, const QString& key)
    {
        // A failed ASSERT leaves this helper only: the test is marked as failed but goes on after
        // the call.
        ASSERT_TRUE(keys.save(programKeyringService, account, key).saved);
    }

    bool waitUntilHeld(int count = 1)
    {
        // Runs the event loop while it waits, so the suspended testKey() can get its request out.
        // The count must match exactly; after ten seconds the result is false.
        return QTest::qWaitFor([&] { return server.heldRequestCount() == count; }, 10000);
    }

    platform::InMemoryUserDefaults defaults;
    platform::RecordingUpdaterController updater;
    platform::RecordingDesktopApplication application;
    quillorna::AppSettings settings {defaults, updater, application};
    LocalHttpServer server;
    QNetworkAccessManager network;
    // Runs while the fixture is being built and uses the server, which therefore has to be
    // declared above. The two REST bases are pointed at the local server, where SetUp() serves
    // their paths.
    quillorna::ServiceEndpoints endpoints = [this] {
        quillorna::ServiceEndpoints local = localEndpoints(listening(server));
        local.deepgramRest = local.deepLPaid;
        local.elevenLabsRest = local.deepLPaid;
        return local;
    }();
    quillorna::LLMService languageModels {defaults, keys, network, endpoints};
    quillorna::TranslationService translation {keys, network, endpoints};
    quillorna::KeyServices services {keys, languageModels, translation, network, endpoints};
    OnboardingViewModel vm {settings, services};
};

TEST_F(OnboardingKeyStepKeyringTest, TheTypedKeyReachesTheServiceAndTheStoredKeyStaysThroughout)
{
    // The second round has nothing stored, which shows that a test does not leave the typed key
    // behind as a new item either.
    for (const std::optional<QString>& before :
        {std::optional<QString>("dg-stored-earlier"), std::optional<QString>()}) {
        SCOPED_TRACE(before.value_or("nothing stored").toStdString());
        if (before) {
            store("deepgram", *before);
        } else {
            // The first round left its key in the keyring.
            keys.remove(programKeyringService, "deepgram");
        }
        // The server keeps its requests over both rounds, so the new ones are counted from here.
        const std::size_t sent = server.requests().size();
        vm.selectedEngine.assign(STTEngineType::deepgram);
        vm.enteredKey.assign(" dg-typed-key ");
        // The hold has to be in place before the test starts, or the answer could arrive before
        // the keyring is looked at.
        server.hold("/v1/projects");
        QCoro::Task<> test = vm.testKey();
        ASSERT_TRUE(waitUntilHeld());

        // A key stored just for the length of the test and put back afterwards would show up here,
        // though not in the check at the end.
        EXPECT_EQ(lookUp("deepgram"), before) << "while the service holds the request";
        server.release("/v1/projects");
        QCoro::waitFor(std::move(test));

        ASSERT_EQ(server.requests().size(), sent + 1);
        // The blanks typed around the key are not sent.
        EXPECT_EQ(server.requests().back().headers.value("authorization"), "Token dg-typed-key");
        EXPECT_EQ(vm.keyTestResult.value(), KeyTestResult::ok());
        EXPECT_EQ(lookUp("deepgram"), before) << "after the test";
    }
}

TEST_F(OnboardingKeyStepKeyringTest, ABlankKeySendsNothingForAnyEngineAndTheStoredKeysStay)
{
    // Two engines have a stored key and ElevenLabs has none, so both situations are covered with a
    // blank field.
    store("deepgram", "dg-stored");
    store("llm-openai", "sk-stored");
    for (const STTEngineType engine :
        {STTEngineType::deepgram, STTEngineType::elevenLabsScribe, STTEngineType::openAIRealtime}) {
        vm.selectedEngine.assign(engine);
        vm.enteredKey.assign("   ");
        QCoro::waitFor(vm.testKey());
        // The failure comes even where a key is stored: a blank field is not filled in from the
        // keyring.
        EXPECT_EQ(vm.keyTestResult.value(), KeyTestResult::failed("No key configured"))
            << quillorna::rawValue(engine).toStdString();
    }
    EXPECT_TRUE(server.requests().empty()) << server.requestedPaths().join(", ").toStdString();
    EXPECT_EQ(lookUp("deepgram"), "dg-stored");
    EXPECT_EQ(lookUp("llm-openai"), "sk-stored");
    EXPECT_EQ(lookUp("elevenlabs"), std::nullopt);
}

TEST_F(OnboardingKeyStepKeyringTest, OfTwoOverlappingTestsTheLaterOneSetsTheBadge)
{
    store("deepgram", "dg-stored");
    // The first test is to be answered with 401 and the second with 200, so the badge tells which
    // of them set it last.
    server.serve("/v1/projects", {401, {}, {}, std::nullopt});
    server.hold("/v1/projects");
    vm.selectedEngine.assign(STTEngineType::deepgram);
    vm.enteredKey.assign("dg-first");
    QCoro::Task<> first = vm.testKey();
    ASSERT_TRUE(waitUntilHeld());

    // Back on the key step with another engine, a second test while the first waits.
    vm.selectedEngine.assign(STTEngineType::elevenLabsScribe);
    vm.enteredKey.assign("el-second");
    // The second test runs to its end while the first request is still held.
    QCoro::waitFor(vm.testKey());
    EXPECT_EQ(vm.keyTestResult.value(), KeyTestResult::ok());
    server.release("/v1/projects");
    // The 401 of the first test arrives only now, after the second result, and must not replace
    // it.
    QCoro::waitFor(std::move(first));

    EXPECT_EQ(vm.keyTestResult.value(), KeyTestResult::ok());
    EXPECT_EQ(lookUp("deepgram"), "dg-stored");
    EXPECT_EQ(lookUp("elevenlabs"), std::nullopt);
}

TEST_F(OnboardingKeyStepKeyringTest, FinishingWhileATestRunsKeepsTheFinishedKey)
{
    store("deepgram", "dg-stored");
    server.hold("/v1/projects");
    vm.selectedEngine.assign(STTEngineType::deepgram);
    vm.enteredKey.assign("dg-finished");
    QCoro::Task<> test = vm.testKey();
    ASSERT_TRUE(waitUntilHeld());

    // Finishing stores the typed key over dg-stored while the request is still held.
    ASSERT_TRUE(testing_support::awaited(vm.finish()));
    EXPECT_EQ(lookUp("deepgram"), "dg-finished");
    server.release("/v1/projects");
    QCoro::waitFor(std::move(test));

    // The late answer must not bring dg-stored back.
    EXPECT_EQ(lookUp("deepgram"), "dg-finished");
    // The server answers 200, but a test overtaken by finish() no longer reports a result.
    EXPECT_EQ(vm.keyTestResult.value(), KeyTestResult::idle());
    EXPECT_EQ(defaults.string("selectedEngine"), "deepgram");
}

}  // namespace
