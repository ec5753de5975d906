/*
 * Checks how the service chooses its provider and model from the stored defaults, and how it
 * saves, replaces, removes and finds keys in the keyring. Most key tests plant items, make one
 * change and compare the store afterwards, which also shows items that should have gone or stayed.
 * Other tests take the keyring away or keep it silent: with no keyring the request goes to the
 * relay, with a silent one it ends. The last test checks the model catalogue by itself.
 */
#include "LLMServiceFixture.h"
#include "support/EventLoopWait.h"
#include "support/TaskOutcome.h"

#include <QSignalSpy>

namespace {

using namespace testing_support;
using quillorna::LLMProvider;
using testing_support::LLMServiceFixture;

const QString app = "com.murmelink.app";
// A key may lie in two older places: under this service name, or under the one above with the bare
// account "openai". The current account is "llm-openai".
const QString older = "com.murmelink.openai-api-key";

TEST_F(LLMServiceFixture, TheProviderAndModelFallBackToOpenAIAndTheProvidersDefault)
{
    EXPECT_EQ(service.currentProvider(), LLMProvider::openAI);
    EXPECT_EQ(service.currentModel(), "gpt-5-nano");

    // This spelling is no provider's raw value, so it is treated as if nothing were stored.
    defaults.setString("llmProvider", "OpenRouter");
    EXPECT_EQ(service.currentProvider(), LLMProvider::openAI);

    defaults.setString("llmProvider", "ollama-cloud");
    EXPECT_EQ(service.currentModel(), "llama3.3");
    // An empty model is a stored value and comes back as it is. Only a missing one brings the
    // provider's default.
    defaults.setString("llmModel", "");
    EXPECT_EQ(service.currentModel(), "");
}

TEST_F(LLMServiceFixture, ChoosingAProviderResetsItsModelAndAnnouncesIt)
{
    QSignalSpy changes(&service, &quillorna::LLMService::changed);
    service.setProvider(LLMProvider::groq);
    // Written past the service, so it sends no signal; the two signals counted below come from the
    // two setProvider() calls.
    defaults.setString("llmModel", "qwen-qwq-32b");
    // Choosing the provider already in use still resets the model and announces it.
    service.setProvider(LLMProvider::groq);

    EXPECT_EQ(defaults.string("llmProvider"), "groq");
    EXPECT_EQ(defaults.string("llmModel"), "llama-3.3-70b-versatile");
    EXPECT_EQ(changes.count(), 2);
}

TEST_F(LLMServiceFixture, AChosenModelIsStoredAnnouncedAndSentWithTheRequest)
{
    service.setProvider(LLMProvider::openRouter);
    // Created after setProvider(), so its signal is not counted.
    QSignalSpy changes(&service, &quillorna::LLMService::changed);

    service.setModel("openai/gpt-5-mini");

    EXPECT_EQ(defaults.string("llmModel"), "openai/gpt-5-mini");
    EXPECT_EQ(service.currentModel(), "openai/gpt-5-mini");
    // The model id begins with "openai/", but that must not switch the provider.
    EXPECT_EQ(service.currentProvider(), LLMProvider::openRouter);
    EXPECT_EQ(changes.count(), 1);

    storeKey(LLMProvider::openRouter, "sk-or-key");
    answerChatCompletions(server, jsonResponse(200, chatCompletionReply("fine")));
    EXPECT_EQ(process().value, "fine");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(jsonBody(server.requests().back()).value("model").toString(), "openai/gpt-5-mini");
}

TEST_F(LLMServiceFixture, ASavedKeyIsTrimmedAndReplacesTheOlderItems)
{
    keys.plant(older, "openai", "sk-old");
    keys.plant(app, "openai", "sk-bare");
    QSignalSpy changes(&service, &quillorna::LLMService::changed);

    const auto result = testing_support::awaited(service.setAPIKey("  sk-new\n", LLMProvider::openAI));

    EXPECT_TRUE(result.saved);
    EXPECT_EQ(changes.count(), 1);
    // Comparing all items proves three things at once: the older two are gone, the key is under
    // the current account, and the spaces and line break around it were removed.
    const std::map<std::pair<QString, QString>, QString> expected {{{app, "llm-openai"}, "sk-new"}};
    EXPECT_EQ(keys.items(), expected);
    EXPECT_EQ(testing_support::awaited(service.requestKey(LLMProvider::openAI)), "sk-new");
}

TEST_F(LLMServiceFixture, ABlankKeyRemovesTheCurrentAndTheOlderItems)
{
    keys.plant(older, "openai", "sk-old");
    keys.plant(app, "llm-openai", "sk-current");
    // Belongs to another provider and has to survive the removal.
    keys.plant(app, "llm-groq", "gsk");

    // Only spaces and line breaks are left to trim, so this counts as an empty key and means
    // removal.
    EXPECT_TRUE(testing_support::awaited(service.setAPIKey(" \n", LLMProvider::openAI)).saved);

    const std::map<std::pair<QString, QString>, QString> expected {{{app, "llm-groq"}, "gsk"}};
    EXPECT_EQ(keys.items(), expected);
    EXPECT_EQ(testing_support::awaited(service.requestKey(LLMProvider::openAI)), "");
}

// The keyring answers a save or a removal after the service that asked for it has gone (its
// window closed meanwhile): the rest of the change is still made in the keyring, and nothing
// of the gone service is touched.
TEST_F(LLMServiceFixture, AKeyChangeTheKeyringAnswersAfterTheServiceWentIsMadeWhole)
{
    struct Case {
        const char* rule;
        QString typed;
        std::map<std::pair<QString, QString>, QString> left;
    };
    const Case cases[] {
        {"a new key replaces the older items", "sk-new", {{{app, "llm-openai"}, "sk-new"}}},
        {"a blank key removes every item", " ", {}},
    };
    for (const Case& c : cases) {
        // The previous pass changed the store, so the three items are planted again each time.
        keys.plant(app, "llm-openai", "sk-current");
        keys.plant(older, "openai", "sk-old");
        keys.plant(app, "openai", "sk-bare");
        auto shortLived
            = std::make_unique<quillorna::LLMService>(defaults, keys, network, quillorna::ServiceEndpoints::standard());
        // Has to come before the call, so that the change is still waiting for the keyring when
        // the service is destroyed.
        keys.silence();
        // Declared outside the service's lifetime, because the result arrives only after the
        // service has gone.
        TaskOutcome<platform::KeySaveResult> outcome;
        QCoro::Task<> changing
            = testing_support::detail::capture(shortLived->setAPIKey(c.typed, LLMProvider::openAI), outcome);

        shortLived.reset();
        keys.answerAgain();

        // An ASSERT, since the lines below read the value and there is none if the wait runs out.
        ASSERT_TRUE(testing_support::runEventLoopUntil([&] { return outcome.value.has_value(); })) << c.rule;
        EXPECT_TRUE(outcome.value->saved) << c.rule;
        EXPECT_EQ(keys.items(), c.left) << c.rule;
    }
}

struct RefusedCase {
    const char* rule;
    QString key;
    bool keyringRunning;
    // The keyring's own reason. It appears in brackets in the message: "locked" gives "(locked)".
    std::optional<QString> refusal;
    QString message;
};

void PrintTo(const RefusedCase& c, std::ostream* out)
{
    *out << c.rule;
}

class RefusedKeys : public LLMServiceFixture, public ::testing::WithParamInterface<RefusedCase>
{
};

TEST_P(RefusedKeys, ReportTheFailureAndKeepTheOldKey)
{
    const RefusedCase& c = GetParam();
    keys.plant(app, "llm-openai", "sk-current");
    keys.plant(older, "openai", "sk-old");
    keys.keyringRunning = c.keyringRunning;
    keys.refusal = c.refusal;

    const auto result = testing_support::awaited(service.setAPIKey(c.key, LLMProvider::openAI));

    EXPECT_FALSE(result.saved) << c.rule;
    EXPECT_EQ(result.failureMessage, c.message) << c.rule;
    // Without a running keyring the lookup below would find no key, so it is started again before
    // the store is checked.
    keys.keyringRunning = true;
    // Both items must still be there. The older one may be removed only after the new key has been
    // stored, or a refused save would lose a key.
    EXPECT_EQ(keys.items().size(), 2u) << c.rule;
    EXPECT_EQ(testing_support::awaited(service.requestKey(LLMProvider::openAI)), "sk-current") << c.rule;
}

// Only whitespace around a key is trimmed. A key such as "  sk-new" followed by a line break is
// saved, whereas a line break or tab between its characters is refused.
INSTANTIATE_TEST_SUITE_P(Cases, RefusedKeys,
    ::testing::Values(RefusedCase {"a line break inside the key", "sk-a\nAuthorization: x", true, std::nullopt,
                          "The key contains a line break or another control character. Paste the key alone, on one "
                          "line."},
        RefusedCase {"a tab inside the key", "sk\tb", true, std::nullopt,
            "The key contains a line break or another control character. Paste the key alone, on one line."},
        RefusedCase {
            "a keyring that refuses", "sk-new", true, QString("locked"), "The keyring did not store the key (locked)."},
        RefusedCase {"no keyring at all", "sk-new", false, std::nullopt,
            "A keyring is needed to store API keys, and none is running. Quillorna keeps keys only in a Secret "
            "Service keyring such as GNOME Keyring or KeePassXC; start one and save the key again."}));

TEST_F(LLMServiceFixture, WithoutAKeyringNoKeyIsFoundAndTheRelayIsAsked)
{
    // The key exists but cannot be reached, which must count as having no key and not as an error.
    keys.plant(app, "llm-openai", "sk-unreachable");
    keys.keyringRunning = false;
    EXPECT_EQ(testing_support::awaited(service.requestKey(LLMProvider::openAI)), "");
    answerChatCompletions(server, jsonResponse(200, chatCompletionReply("done")));
    EXPECT_EQ(process().value, "done");
    EXPECT_EQ(server.requests().back().path, "/api/ai");
}

// A keyring that does not answer may well hold the key: the request ends with the keyring's
// sentence before anything is sent, neither to the provider without its key nor to the relay
// the user did not choose. Ollama on this machine takes no key and goes on.
TEST_F(LLMServiceFixture, ASilentKeyringEndsTheRequestBeforeAnythingIsSent)
{
    struct Case {
        LLMProvider provider;
        bool sent;
    };
    const Case cases[] = {
        {LLMProvider::openAI, false},
        {LLMProvider::groq, false},
        {LLMProvider::ollamaCloud, false},
        {LLMProvider::ollama, true},
    };
    // Gives the keyring 100 ms to answer, so each silent case ends quickly.
    keys.service().setAnswerTime(std::chrono::milliseconds(100));
    // The server would answer properly, so a request sent by mistake would succeed and be counted.
    answerChatCompletions(server, jsonResponse(200, chatCompletionReply("done")));
    for (const Case& c : cases) {
        SCOPED_TRACE(rawValue(c.provider).toStdString());
        service.setProvider(c.provider);
        // Has to be stored before the keyring falls silent. The key exists in each case, so the
        // error comes from the silence and not from a missing key.
        storeKey(c.provider, "sk-stored");
        // All cases share one server, so each compares with the count before its own request.
        const size_t requestsBefore = server.requests().size();
        keys.silence();
        const auto outcome = process();
        // The next pass stores a key again and needs a keyring that answers.
        keys.answerAgain();
        if (c.sent) {
            EXPECT_EQ(outcome.value, "done");
            EXPECT_EQ(server.requests().size(), requestsBefore + 1);
        } else {
            EXPECT_EQ(outcome.errorDescription(), platform::KeyStore::keyringSilentMessage());
            EXPECT_EQ(server.requests().size(), requestsBefore);
        }
    }
}

}  // namespace

namespace {

TEST(LLMProviderTable, RawValuesRoundTripAndEachDefaultModelIsInTheCatalogue)
{
    qsizetype models = 0;
    for (const LLMProvider provider : quillorna::allCases<LLMProvider>()) {
        EXPECT_EQ(quillorna::fromRawValue<LLMProvider>(rawValue(provider)), provider);
        const auto& catalogue = quillorna::modelCatalogue(provider);
        models += catalogue.size();
        EXPECT_TRUE(std::any_of(catalogue.begin(), catalogue.end(), [&](const quillorna::LLMModel& model) {
            return model.id == defaultModel(provider);
        })) << rawValue(provider).toStdString();
    }
    // The total over all providers. Adding or removing a model in a catalogue means changing this
    // number too.
    EXPECT_EQ(models, 47);
    // Raw values are matched with letter case: "groq" is one, "Groq" is not.
    EXPECT_EQ(quillorna::fromRawValue<LLMProvider>(QStringLiteral("Groq")), std::nullopt);
}

}  // namespace
