/*
 * Drives the page's model directly, without widgets, over in-memory settings and keys and a local
 * HTTP server that answers for the providers. Work on keys finishes on the event loop, so a test
 * that loads, saves or removes one runs the loop until no background work is in flight before it
 * checks the result. A connection test is over when isTesting() turns false, and the server can
 * hold a reply until the test releases it, which fixes the order of events. Tests that need other
 * addresses than the fixture's build a service, KeyServices and model of their own over the same
 * stores.
 */
#include "AISettingsFixture.h"

#include "support/EventLoopWait.h"
#include "support/TaskOutcome.h"

#include <QLocale>
#include <QSignalSpy>

namespace {

using namespace testing_support;
using quillorna::AISettingsModel;
using quillorna::LLMProvider;

const QString app = "com.murmelink.app";
// Service name of an older key item. Its account is the plain "openai", while storeKey() plants
// under the current service and account.
const QString older = "com.murmelink.openai-api-key";

using AISettingsPage = AISettingsFixture;

// A first start: the defaults shown are computed, not stored, so opening the page leaves both the
// settings and the key store untouched.
TEST_F(AISettingsPage, WithNothingStoredOpenAIAndItsDefaultModelAreShownAndNothingIsWritten)
{
    // Counting starts here, so the check at the end covers what opening the page does and not the
    // fixture's own set-up.
    defaults.writeCount = 0;
    const auto page = openPage();

    EXPECT_EQ(page->currentProvider(), LLMProvider::openAI);
    EXPECT_EQ(page->keyHeading(), "OpenAI API Key");
    ASSERT_EQ(page->currentModelRow(), 0);
    EXPECT_EQ(page->models()[0].name, "GPT-5 Nano");
    EXPECT_TRUE(page->showsKeySection());
    EXPECT_FALSE(page->hasStoredKey());
    EXPECT_FALSE(page->canSaveKey());
    EXPECT_EQ(page->apiKeyInput(), "");
    EXPECT_EQ(page->stopWaitText(), "8.0s");
    // The slider counts half seconds: 8.0 s is step 16.
    EXPECT_EQ(page->stopWaitStep(), 16);
    EXPECT_FALSE(page->testResult());
    EXPECT_EQ(defaults.writeCount, 0);
    EXPECT_TRUE(keys.items().empty());
}

// Choosing a provider throws away what belonged to the one before: its model, the unsaved text in
// the field and the revealed state of the key.
TEST_F(AISettingsPage, ChoosingAProviderResetsItsModelAndShowsItsStoredKeyHidden)
{
    storeKey(LLMProvider::groq, "gsk_stored");
    const auto page = openPage();
    // A model other than the default, so that the reset below can be told from a model that was
    // simply left alone.
    page->setModel("gpt-4o");
    ASSERT_EQ(page->currentModelRow(), 6);
    // Reveals the key first; showKey() being false further down is then the work of the provider
    // change.
    page->toggleShowKey();
    page->setApiKeyInput("typed but not saved");

    page->selectProvider(LLMProvider::groq);
    // The stored key of the new provider is read in the background, so the field holds it only
    // after this wait.
    testing_support::runEventLoopUntil([] { return platform::backgroundWorkInFlight() == 0; });
    EXPECT_EQ(defaults.string("llmProvider"), "groq");
    EXPECT_EQ(page->currentModel(), "llama-3.3-70b-versatile");
    EXPECT_EQ(page->apiKeyInput(), "gsk_stored");
    EXPECT_FALSE(page->showKey());
    EXPECT_EQ(page->keyHeading(), "Groq API Key");

    // Going back does not bring gpt-4o back: the model starts again at OpenAI's default. The field
    // is empty because no OpenAI key is stored and the typed text was dropped at the first change.
    page->selectProvider(LLMProvider::openAI);
    testing_support::runEventLoopUntil([] { return platform::backgroundWorkInFlight() == 0; });
    EXPECT_EQ(page->currentModel(), "gpt-5-nano");
    EXPECT_EQ(page->apiKeyInput(), "");
}

// Ollama Cloud is a provider of its own here and does need a key, although it shares its name with
// the local service.
TEST_F(AISettingsPage, OnlyTheLocalOllamaServiceHasNoKeySection)
{
    const auto page = openPage();
    for (const LLMProvider provider : {LLMProvider::openAI, LLMProvider::groq, LLMProvider::gemini,
             LLMProvider::openRouter, LLMProvider::ollama, LLMProvider::ollamaCloud}) {
        page->selectProvider(provider);
        testing_support::runEventLoopUntil([] { return platform::backgroundWorkInFlight() == 0; });
        EXPECT_EQ(page->showsKeySection(), provider != LLMProvider::ollama) << rawValue(provider).toStdString();
    }
}

// Choosing Ollama asks the local service which models it has and puts those before the catalogue.
// An answer that can't be read, or no service at all, leaves the catalogue as it is.
TEST_F(AISettingsPage, TheOllamaModelsInstalledOnThisComputerComeFirst)
{
    const QList<quillorna::LLMModel> catalogue = quillorna::modelCatalogue(LLMProvider::ollama);
    ASSERT_FALSE(catalogue.isEmpty());
    struct Case {
        const char* name;
        std::optional<LocalHttpServer::Response> answer;  // none: nothing listens
        QStringList installed;
    };
    // The first answer names the catalogue's own first model in second place, so that model must
    // be listed once, as installed, and not again among the catalogue's entries.
    const Case cases[] = {
        {"answering",
            jsonResponse(200,
                R"({"models": [{"name": "mistral-nemo:latest"}, {"name": ")" + catalogue.first().id.toUtf8()
                    + R"("}]})"),
            {"mistral-nemo:latest", catalogue.first().id}},
        {"answering garbage", jsonResponse(200, "<html></html>"), {}},
        {"refusing", std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocalHttpServer ollama;
        quillorna::ServiceEndpoints endpoints = local;
        endpoints.ollama = c.answer ? listening(ollama) : refusingOrigin();
        if (c.answer) {
            ollama.serve("/api/tags", *c.answer);
        }
        // The fixture's service was built with an Ollama address that refuses connections, so each
        // case needs a service and a page on its own endpoints. The page is declared last and is
        // therefore destroyed before the services it was given.
        quillorna::LLMService service {defaults, keys, network, endpoints};
        const quillorna::KeyServices withOllama {keys, service, translation, network, endpoints};
        quillorna::AISettingsModel page(withOllama, settings);
        page.selectProvider(LLMProvider::ollama);
        testing_support::runEventLoopUntil([] { return platform::backgroundWorkInFlight() == 0; });
        // Makes sure the request has reached the server before the list is judged. With nothing
        // listening there is no request to see, and the condition holds at once.
        ASSERT_TRUE(runEventLoopUntil([&] { return !c.answer || !ollama.requests().empty(); }));
        // The installed models in the order of the answer, with the installed name as both id and
        // name, then the catalogue without them. For the two cases that install nothing this is
        // the plain catalogue.
        QList<quillorna::LLMModel> expected;
        for (const QString& name : c.installed) {
            expected.append({name, name, "installed on this computer"});
        }
        for (const quillorna::LLMModel& model : catalogue) {
            if (!c.installed.contains(model.id)) {
                expected.append(model);
            }
        }
        if (!c.installed.isEmpty()) {
            // The answer may have been handled already while the request was awaited.
            ASSERT_TRUE(runEventLoopUntil([&] { return page.models() == expected; }));
        } else {
            // An answer that names no model changes nothing: give it time to arrive.
            runEventLoopUntil([] { return false; }, std::chrono::milliseconds(300));
        }
        EXPECT_EQ(page.models(), expected);
        // Without a server no request was recorded, and back() on an empty list would be
        // undefined.
        if (c.answer) {
            EXPECT_EQ(ollama.requests().back().path, "/api/tags");
        }
    }
}

// A model id that the list doesn't know is kept and shown as the current model. The row is then
// empty rather than 0, which would point at a model that isn't in use.
TEST_F(AISettingsPage, AStoredModelOutsideTheListSelectsNoRow)
{
    defaults.setString("llmModel", "my-own-model");
    const auto page = openPage();
    EXPECT_EQ(page->currentModel(), "my-own-model");
    EXPECT_EQ(page->currentModelRow(), std::nullopt);
}

// With no item under the current service, the page falls back to the older one and treats its key
// as stored.
TEST_F(AISettingsPage, AnOlderServicesKeyIsShownCountsAsStoredAndIsRemoved)
{
    keys.plant(older, "openai", "sk-from-before");
    const auto page = openPage();
    // Created after the page has loaded, so the redraws counted are those that follow the removal.
    QSignalSpy redraws(page.get(), &AISettingsModel::changed);

    EXPECT_EQ(page->apiKeyInput(), "sk-from-before");
    EXPECT_TRUE(page->hasStoredKey());
    EXPECT_TRUE(page->showsKeySaved());

    page->removeAPIKey();
    testing_support::runEventLoopUntil([] { return platform::backgroundWorkInFlight() == 0; });
    // The older item was the single one in the store. Removal has to reach it as well, or the key
    // would be found again at the next load.
    EXPECT_TRUE(keys.items().empty());
    EXPECT_EQ(page->apiKeyInput(), "");
    EXPECT_FALSE(page->hasStoredKey());
    EXPECT_GE(redraws.count(), 1);
}

// An item under the current service hides the older one even when its value is empty, so sk-older
// is not taken as a fallback and the page reports no stored key.
TEST_F(AISettingsPage, AnEmptyCurrentItemDoesNotCountAsStored)
{
    storeKey(LLMProvider::openAI, "");
    keys.plant(older, "openai", "sk-older");
    EXPECT_FALSE(openPage()->hasStoredKey());
}

// Trimming happens on the way to the store: "  sk-pasted\n" is stored as "sk-pasted", while the
// field keeps the text as it was pasted. The saved mark therefore has to show although the field
// and the stored key differ by white space.
TEST_F(AISettingsPage, APastedKeyIsSavedTrimmedAndAnnounced)
{
    const auto page = openPage();
    QSignalSpy serviceChanges(&llm, &quillorna::LLMService::changed);
    page->setApiKeyInput("  sk-pasted\n");
    ASSERT_TRUE(page->canSaveKey());

    page->saveAPIKey();
    testing_support::runEventLoopUntil([] { return platform::backgroundWorkInFlight() == 0; });

    EXPECT_EQ(storedKey(LLMProvider::openAI), "sk-pasted");
    EXPECT_TRUE(page->showsKeySaved());
    EXPECT_FALSE(page->keySaveFailure());
    // One save gives one change signal from the service, which other parts can listen to.
    EXPECT_EQ(serviceChanges.count(), 1);
    EXPECT_EQ(page->apiKeyInput(), "  sk-pasted\n");
    expectNoLogLineHolds("sk-pasted");
}

// Blank text would trim to an empty key. Saving must leave the stored key alone then, since
// removal has a method of its own.
TEST_F(AISettingsPage, ABlankFieldCannotBeSavedSoSavingNeverDeletesAKey)
{
    storeKey(LLMProvider::openAI, "sk-kept");
    const auto page = openPage();
    page->setApiKeyInput(" \n\t");

    EXPECT_FALSE(page->canSaveKey());
    // Called although canSaveKey() is false, to show that the method itself refuses and doesn't
    // rely on a disabled button.
    page->saveAPIKey();
    testing_support::runEventLoopUntil([] { return platform::backgroundWorkInFlight() == 0; });
    EXPECT_EQ(storedKey(LLMProvider::openAI), "sk-kept");
}

// One way for a save to fail: the text itself is unfit, no keyring is running, or the keyring
// answers with a refusal. The rule names the case in the test output and has no effect on the run.
struct RefusedSave {
    const char* rule;
    QString typed;
    bool keyringRunning;
    // The reason the keyring gives for refusing, or none when it takes keys.
    std::optional<QString> refusal;
    QString sentence;
};

// GoogleTest finds this by the argument's type, so it has to be in the same namespace as the
// struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const RefusedSave& c, std::ostream* out)
{
    *out << c.rule;
}

// TEST_P needs a class that is both a test fixture and a source of parameters.
class RefusedKeySaves : public AISettingsFixture, public ::testing::WithParamInterface<RefusedSave>
{
};

// A failed save reports its sentence, shows no saved mark and leaves the earlier key in the store.
TEST_P(RefusedKeySaves, ShowTheStoresSentenceAndKeepTheOldKey)
{
    const RefusedSave& c = GetParam();
    // The old key is planted and loaded while the keyring still works; the failure is switched on
    // after the page is open.
    storeKey(LLMProvider::openAI, "sk-old");
    const auto page = openPage();
    keys.keyringRunning = c.keyringRunning;
    keys.refusal = c.refusal;
    page->setApiKeyInput(c.typed);

    page->saveAPIKey();
    testing_support::runEventLoopUntil([] { return platform::backgroundWorkInFlight() == 0; });

    EXPECT_EQ(page->keySaveFailure(), c.sentence);
    EXPECT_FALSE(page->showsKeySaved());
    // The keyring runs again before the old key is read back and before the second save.
    keys.keyringRunning = true;
    EXPECT_EQ(storedKey(LLMProvider::openAI), "sk-old");

    // The next save that works clears the sentence.
    keys.refusal.reset();
    page->setApiKeyInput("sk-new");
    page->saveAPIKey();
    testing_support::runEventLoopUntil([] { return platform::backgroundWorkInFlight() == 0; });
    EXPECT_FALSE(page->keySaveFailure());
    EXPECT_TRUE(page->showsKeySaved());
}

// The first case has a working keyring, so its sentence can come only from a check of the text.
// The break there is inside the key; one at the end, as in "  sk-pasted\n", is trimmed away and
// saves normally.
INSTANTIATE_TEST_SUITE_P(Cases, RefusedKeySaves,
    ::testing::Values(RefusedSave {"line break inside", "sk-one\nsk-two", true, std::nullopt,
                          "The key contains a line break or another control character. Paste the key alone, on one "
                          "line."},
        RefusedSave {"no keyring", "sk-new", false, std::nullopt, platform::KeyStore::keyringNeededMessage()},
        RefusedSave {"keyring refuses", "sk-new", true, QString("locked"),
            platform::KeyStore::keyringRefusedMessage("locked")}));

// The key is stored through the service and not through the page, which must notice it without
// being told to load again.
TEST_F(AISettingsPage, AKeyStoredElsewhereShowsAtTheNextRedraw)
{
    const auto page = openPage();
    QSignalSpy redraws(page.get(), &AISettingsModel::changed);
    EXPECT_FALSE(page->hasStoredKey());

    // The first wait ends with the write itself, the second with the background work that follows
    // from it.
    testing_support::awaited(llm.setAPIKey("sk-from-connections", LLMProvider::openAI));
    testing_support::runEventLoopUntil([] { return platform::backgroundWorkInFlight() == 0; });

    EXPECT_EQ(redraws.count(), 1);
    EXPECT_TRUE(page->hasStoredKey());
}

// The test uses the key in the store and not the text in the field, so an unsaved key isn't tried
// out here. The reply is trimmed before it is put in quotes.
TEST_F(AISettingsPage, TheConnectionTestSendsTheStoredKeyAndShowsTheReplyQuoted)
{
    storeKey(LLMProvider::openAI, "sk-stored");
    answerChatCompletions(server, jsonResponse(200, chatCompletionReply("  Hello, this is a test.\n")));
    const auto page = openPage();
    page->setApiKeyInput("sk-typed-not-saved");

    page->testConnection();
    // The flag is set within the call, before the event loop runs, so the page can show at once
    // that it is busy.
    EXPECT_TRUE(page->isTesting());
    EXPECT_FALSE(page->testResult());
    ASSERT_TRUE(runEventLoopUntil([&] { return !page->isTesting(); }));

    EXPECT_EQ(page->testResult(), "Success: \"Hello, this is a test.\"");
    EXPECT_TRUE(page->testSucceeded());
    // Stops here if the count is wrong, since the next line reads the last request.
    ASSERT_EQ(server.requests().size(), 1u);
    const auto& request = server.requests().back();
    EXPECT_EQ(header(request, "Authorization"), "Bearer sk-stored");
    const QJsonObject body = jsonBody(request);
    EXPECT_EQ(body.value("model").toString(), "gpt-5-nano");
    // The test sentence is looked for in the last message; what comes before it is left open.
    EXPECT_TRUE(body.value("messages")
                    .toArray()
                    .last()
                    .toObject()
                    .value("content")
                    .toString()
                    .contains("Hello this is a test"));
    expectNoLogLineHolds("sk-stored");
}

// One reply that makes the connection test fail, with the exact line the page must show for it.
struct FailedTest {
    const char* rule;
    LocalHttpServer::Response response;
    QString line;
};

// Prints the case by its rule, as for RefusedSave.
void PrintTo(const FailedTest& c, std::ostream* out)
{
    *out << c.rule;
}

class FailedConnectionTests : public AISettingsFixture, public ::testing::WithParamInterface<FailedTest>
{
};

// Runs with Groq chosen, so the error path is shown for a provider other than the default.
TEST_P(FailedConnectionTests, ShowTheErrorsDescriptionInARedLine)
{
    storeKey(LLMProvider::groq, "gsk_key");
    answerChatCompletions(server, GetParam().response);
    const auto page = openPage();
    page->selectProvider(LLMProvider::groq);
    testing_support::runEventLoopUntil([] { return platform::backgroundWorkInFlight() == 0; });

    page->testConnection();
    ASSERT_TRUE(runEventLoopUntil([&] { return !page->isTesting(); }));

    // value_or() lets a missing result show up as "none" in the comparison instead of needing a
    // check of its own.
    EXPECT_EQ(page->testResult().value_or("none"), GetParam().line);
    EXPECT_FALSE(page->testSucceeded());
}

// The cases fail at successive points: the HTTP status, JSON without a choice in it, a body that
// isn't JSON, and no reply at all. "<html>" fails at its first character, which the message gives
// as offset 1.
INSTANTIATE_TEST_SUITE_P(Cases, FailedConnectionTests,
    ::testing::Values(
        FailedTest {"refused key", jsonResponse(401, R"({"error":"bad key"})"), "Error: API error (HTTP 401)"},
        FailedTest {"no choices", jsonResponse(200, R"({"choices":[]})"), "Error: Failed to parse LLM response"},
        FailedTest {
            "not json", jsonResponse(200, "<html>"), "Error: The reply is not valid JSON (illegal value at offset 1)."},
        FailedTest {"closed without answer", closedConnection(), "Error: Connection closed"}));

// The fixture's Ollama address refuses connections. The failure must be reported as it is, with no
// request going to another provider or the relay instead.
TEST_F(AISettingsPage, OllamaWithNoLocalServerGivesAnErrorLine)
{
    const auto page = openPage();
    page->selectProvider(LLMProvider::ollama);
    testing_support::runEventLoopUntil([] { return platform::backgroundWorkInFlight() == 0; });

    page->testConnection();
    ASSERT_TRUE(runEventLoopUntil([&] { return !page->isTesting(); }));

    ASSERT_TRUE(page->testResult());
    // Checks the prefix alone; the wording of the network error after it is left open.
    EXPECT_TRUE(page->testResult()->startsWith("Error: ")) << page->testResult()->toStdString();
    EXPECT_FALSE(page->testSucceeded());
    EXPECT_TRUE(server.requests().empty());
}

// No key is planted, so the request goes to the relay's path and not to OpenAI's.
TEST_F(AISettingsPage, WithoutAKeyTheTestAsksTheRelayAndShowsItsErrorLine)
{
    server.serve("/api/ai", jsonResponse(503, "{}"));
    const auto page = openPage();

    page->testConnection();
    ASSERT_TRUE(runEventLoopUntil([&] { return !page->isTesting(); }));

    EXPECT_EQ(page->testResult(), "Error: API error (HTTP 503)");
    // Comparing the whole list of paths also shows that nothing else was asked, before or after.
    ASSERT_EQ(server.requestedPaths(), QStringList {"/api/ai"});
}

// No relay is operated: a test without a key says that none is stored as well as why the
// relay failed, in the words the realtime engine uses for the same.
TEST_F(AISettingsPage, WithoutAKeyAnUnreachableRelaySaysThatNoKeyIsStored)
{
    quillorna::ServiceEndpoints endpoints = local;
    // The fixture's relay is the local server, which would answer. The standard address is put
    // back for the relay alone; the other endpoints stay local.
    endpoints.relay = quillorna::ServiceEndpoints::standard().relay;
    quillorna::LLMService service {defaults, keys, network, endpoints};
    const quillorna::KeyServices withRelay {keys, service, translation, network, endpoints};
    quillorna::AISettingsModel page(withRelay, settings);
    // openPage() does these two steps for the fixture's own page; a page built by hand needs them
    // too.
    page.loadStoredKeys();
    settle();

    page.testConnection();
    // A failed name lookup can take far longer than an answer from the local server, hence the
    // wider limit.
    ASSERT_TRUE(runEventLoopUntil([&] { return !page.isTesting(); }, std::chrono::seconds(30)));

    EXPECT_EQ(page.testResult().value_or("none"),
        "Error: No OpenAI key is stored, and the relay service could not be reached (Host " + endpoints.relay.host()
            + " not found)");
    EXPECT_FALSE(page.testSucceeded());
}

// Changing the provider doesn't cancel a running test. The reply still ends it, but its text is
// not shown, since it would appear as the result of a provider that wasn't asked.
TEST_F(AISettingsPage, AResultForAnEarlierProviderIsDroppedAndTheTestEnds)
{
    answerChatCompletions(server, jsonResponse(200, chatCompletionReply("from OpenAI")));
    server.hold("/v1/chat/completions");
    storeKey(LLMProvider::openAI, "sk-key");
    const auto page = openPage();

    page->testConnection();
    // The request must have gone out for OpenAI before the provider changes, or there would be no
    // earlier result to drop.
    ASSERT_TRUE(runEventLoopUntil([&] { return server.heldRequestCount() == 1; }));
    page->selectProvider(LLMProvider::gemini);
    testing_support::runEventLoopUntil([] { return platform::backgroundWorkInFlight() == 0; });
    // Still busy after the change, because the reply is held.
    EXPECT_TRUE(page->isTesting());
    server.release("/v1/chat/completions");
    ASSERT_TRUE(runEventLoopUntil([&] { return !page->isTesting(); }));

    EXPECT_FALSE(page->testResult());
}

// The service outlives the page, so a reply can arrive when the model that asked for it is gone.
TEST_F(AISettingsPage, ATestFinishingAfterThePageClosedTouchesNothing)
{
    answerChatCompletions(server, jsonResponse(200, chatCompletionReply("late")));
    server.hold("/v1/chat/completions");
    storeKey(LLMProvider::openAI, "sk-key");
    auto page = openPage();
    page->testConnection();
    ASSERT_TRUE(runEventLoopUntil([&] { return server.heldRequestCount() == 1; }));

    page.reset();
    server.release("/v1/chat/completions");
    // With the page destroyed there is nothing of it left to check. The test passes when the
    // service has dealt with the late reply without a crash.
    ASSERT_TRUE(runEventLoopUntil([&] { return !llm.isProcessing(); }));
}

// A second call during a running test sends no request of its own: two calls, one request.
TEST_F(AISettingsPage, ASecondTestWaitsForTheFirst)
{
    answerChatCompletions(server, jsonResponse(200, chatCompletionReply("ok")));
    // No key is stored, so the request goes to the relay, and that is the path to hold.
    server.hold("/api/ai");
    const auto page = openPage();
    page->testConnection();
    page->testConnection();
    ASSERT_TRUE(runEventLoopUntil([&] { return server.heldRequestCount() == 1; }));
    server.release("/api/ai");
    ASSERT_TRUE(runEventLoopUntil([&] { return !page->isTesting(); }));
    EXPECT_EQ(server.requests().size(), 1u);
}

// A step is half a second, and the value is kept between 3 and 12 seconds. Step 17 gives 8.5; step
// 2 would be 1.0 and becomes 3.0, and step 30 would be 15.0 and becomes 12.0.
TEST_F(AISettingsPage, TheSliderStepsByHalfSecondsBetweenThreeAndTwelve)
{
    const auto page = openPage();
    // German writes a decimal comma, so a label formatted by the default locale would read "8,5s".
    // The expected labels keep the point.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const struct {
        int step;
        double stored;
        QString label;
    } cases[] = {{6, 3.0, "3.0s"}, {24, 12.0, "12.0s"}, {17, 8.5, "8.5s"}, {2, 3.0, "3.0s"}, {30, 12.0, "12.0s"}};
    for (const auto& c : cases) {
        page->setStopWaitStep(c.step);
        EXPECT_EQ(settings.translateStopWaitSeconds(), c.stored) << c.step;
        EXPECT_EQ(defaults.doubleValue("translateStopWaitSeconds"), c.stored) << c.step;
        EXPECT_EQ(page->stopWaitText(), c.label) << c.step;
        // Reads back the step of the limited value, not the one passed in: after step 2 it is 6,
        // after step 30 it is 24.
        EXPECT_EQ(page->stopWaitStep(), static_cast<int>(c.stored * 2)) << c.step;
    }
    // The default locale belongs to the whole process, so it must not stay German for the tests
    // that follow.
    QLocale::setDefault(QLocale::c());
}

// A change made straight on the settings object reaches the page as one redraw, and 4.5 s reads as
// step 9.
TEST_F(AISettingsPage, TheWaitSetElsewhereRedrawsThePage)
{
    const auto page = openPage();
    QSignalSpy redraws(page.get(), &AISettingsModel::changed);
    settings.setTranslateStopWaitSeconds(4.5);
    EXPECT_EQ(redraws.count(), 1);
    EXPECT_EQ(page->stopWaitText(), "4.5s");
    EXPECT_EQ(page->stopWaitStep(), 9);
}

// The sentence uses the provider's display name, "Ollama Cloud", and not its stored value.
TEST_F(AISettingsPage, HowItWorksNamesTheCurrentProvider)
{
    const auto page = openPage();
    page->selectProvider(LLMProvider::ollamaCloud);
    testing_support::runEventLoopUntil([] { return platform::backgroundWorkInFlight() == 0; });
    EXPECT_EQ(page->howItWorksProviderStep(),
        "If AI post-processing is ON, text is sent to Ollama Cloud for cleanup + translation");
}

}  // namespace
