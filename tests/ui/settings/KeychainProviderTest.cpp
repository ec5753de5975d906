/*
 * Checks how a key is saved, read back, masked and tried out for each kind of KeychainProvider
 * entry, against local HTTP servers and a key store the tests can fill or make refuse. A typical
 * test plants a key under an account, runs the entry's test, then compares the TestOutcome and the
 * request the server recorded. The server keeps its requests for the whole test, so loops note the
 * count before each call. The second fixture first stores a provider and model choice, then checks
 * that trying a key leaves that choice alone.
 */
#include "support/TaskOutcome.h"
#include "ui/KeyRegistryFixture.h"

#include <QSignalSpy>
#include <QTest>

namespace {

using namespace testing_support;
using quillorna::KeychainProvider;
using Entry = KeychainProvider::Entry;
using TestOutcome = KeychainProvider::TestOutcome;

class KeychainProviderTest : public ui_test::KeyRegistryFixture
{
};

// The tail of the mask for keys of more than eight characters. Its length is fixed, so the mask
// does not show how long the key is.
const QString twelveBullets = QString(12, QChar(0x2022));

// What the test request of one service must look like when it is a plain GET: the path, the header
// that carries the key, the text before the key in that header, and the name used in failure
// messages.
struct HttpCheck {
    Entry entry;
    const char* path;
    QByteArray header;
    QByteArray valuePrefix;
    const char* vendor;
};

// ElevenLabs takes the bare key in a header of its own, hence its empty prefix. The other two put
// a scheme word and a space before the key.
const std::vector<HttpCheck> httpChecks {
    {Entry::deepgram, "/v1/projects", "Authorization", "Token ", "Deepgram"},
    {Entry::elevenLabs, "/v1/user", "xi-api-key", "", "ElevenLabs"},
    {Entry::deepL, "/v2/usage", "Authorization", "DeepL-Auth-Key ", "DeepL"},
};

// Serves the entries of httpChecks only. Every entry without a case falls through to DeepL's
// account, so a new row in httpChecks needs its own case here, or its key would be planted in the
// wrong place.
QString accountOf(Entry entry)
{
    switch (entry) {
    case Entry::deepgram:
        return quillorna::apiKeys::deepgramAccount();
    case Entry::elevenLabs:
        return quillorna::apiKeys::elevenLabsAccount();
    default:
        return quillorna::apiKeys::deepLAccount();
    }
}

TEST_F(KeychainProviderTest, HttpTestsSendTheKeyAndOnly200Works)
{
    // 201 and 204 are here to show that other 2xx answers do not count as a working key. %1 stands
    // for the service's name, so the last row becomes "Deepgram returned HTTP 401" for the first
    // check.
    const std::vector<std::pair<LocalHttpServer::Response, QString>> answers {
        {jsonResponse(200, "{}"), "Key works"},
        {jsonResponse(201, "{}"), "%1 returned HTTP 201"},
        {jsonResponse(204, ""), "%1 returned HTTP 204"},
        {jsonResponse(401, "{\"error\":\"bad key\"}"), "%1 returned HTTP 401"},
    };
    for (const HttpCheck& check : httpChecks) {
        plant(accountOf(check.entry), "secret-1234");
        for (const auto& [response, message] : answers) {
            server.serve(check.path, response);
            // Requests pile up over the loops, so the count before the call is what shows that the
            // test sent exactly one.
            const std::size_t before = server.requests().size();

            const TestOutcome outcome = test(check.entry);

            SCOPED_TRACE(std::string(check.vendor) + " " + message.toStdString());
            // arg is called only for messages with a placeholder, since Qt prints a warning when
            // there is none to replace.
            EXPECT_EQ(outcome.message, message.contains("%1") ? message.arg(check.vendor) : message);
            EXPECT_EQ(outcome.isSuccess(), message == "Key works");
            ASSERT_EQ(server.requests().size(), before + 1);
            const auto& request = server.requests().back();
            EXPECT_EQ(request.method, "GET");
            EXPECT_EQ(request.path, check.path);
            // For Deepgram this is "Token secret-1234", for ElevenLabs just "secret-1234".
            EXPECT_EQ(header(request, check.header), check.valuePrefix + "secret-1234");
            EXPECT_TRUE(request.body.isEmpty());
        }
    }
}

// The network layer cannot tell an answer that is not HTTP from a connection closed
// without one; both are reported with its own description.
TEST_F(KeychainProviderTest, AClosedConnectionOrAnAnswerThatIsNotHttpReportsTheNetworkFailure)
{
    // These bytes are sent in place of an HTTP answer. They look like the greeting of an SSH
    // server, as a wrong port might give.
    LocalHttpServer::Response notHttp;
    notHttp.notHttp = QByteArray("SSH-2.0-OpenSSH_9.2\r\n");
    for (const LocalHttpServer::Response& response : {closedConnection(), notHttp}) {
        for (const HttpCheck& check : httpChecks) {
            plant(accountOf(check.entry), "secret-1234");
            server.serve(check.path, response);

            const TestOutcome outcome = test(check.entry);

            EXPECT_EQ(outcome, TestOutcome::failure("Connection closed")) << check.vendor;
        }
    }
}

TEST_F(KeychainProviderTest, DeepLUsesTheFreeHostOnlyForAnExactFxSuffix)
{
    // Both hosts give the same answer, so the outcome cannot tell them apart. Only the request
    // each one recorded shows which was asked.
    server.serve("/v2/usage", jsonResponse(200, "{}"));
    freeHost.serve("/v2/usage", jsonResponse(200, "{}"));

    plant(quillorna::apiKeys::deepLAccount(), "abc:fx");
    EXPECT_EQ(test(Entry::deepL), TestOutcome::success("Key works"));
    // The suffix is compared with case: "abc:fx" goes to the free host, "abc:FX" to the regular
    // one.
    plant(quillorna::apiKeys::deepLAccount(), "abc:FX");
    EXPECT_EQ(test(Entry::deepL), TestOutcome::success("Key works"));

    ASSERT_EQ(freeHost.requests().size(), 1u);
    EXPECT_EQ(header(freeHost.requests().back(), "Authorization"), "DeepL-Auth-Key abc:fx");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(header(server.requests().back(), "Authorization"), "DeepL-Auth-Key abc:FX");
}

TEST_F(KeychainProviderTest, WithoutAUsableKeyNoTestSendsAnything)
{
    // Every path is given a good answer first, so a failure can only come from the provider's own
    // check of the key, and a request sent by mistake would be counted.
    answerChatCompletions(server, jsonResponse(200, chatCompletionReply("hi")));
    for (const HttpCheck& check : httpChecks) {
        server.serve(check.path, jsonResponse(200, "{}"));
    }
    // The entries that need a key. Ollama and Apple Translate are left out, as they take none.
    const std::vector<Entry> keyed {Entry::openAISpeech, Entry::deepgram, Entry::elevenLabs,
        Entry::openAIPostProcessing, Entry::groq, Entry::gemini, Entry::openRouter, Entry::deepL};
    // The refusal text is taken from the platform rather than written out. It is expected to be
    // the same for this line break as for the one in the planted key below.
    const QString refusal = *platform::keyRefusal("a\nb");

    // Nothing stored.
    for (const Entry entry : keyed) {
        EXPECT_EQ(test(entry), TestOutcome::failure("No key configured")) << quillorna::rawValue(entry).toStdString();
    }
    // Written by another tool: blank, or with a line break that would end the header.
    for (const auto& [stored, expected] : std::vector<std::pair<QString, TestOutcome>> {
             {"   ", TestOutcome::failure("No key configured")},
             {"", TestOutcome::failure("No key configured")},
             {"sk-abc\r\nX-Injected: 1", TestOutcome::failure(refusal)},
         }) {
        // Seven accounts serve the eight entries, because both OpenAI entries read the same one.
        for (const QString& account : {quillorna::apiKeys::deepgramAccount(), quillorna::apiKeys::elevenLabsAccount(),
                 quillorna::apiKeys::deepLAccount(), quillorna::apiKeys::languageModelAccount("openai"),
                 quillorna::apiKeys::languageModelAccount("groq"), quillorna::apiKeys::languageModelAccount("gemini"),
                 quillorna::apiKeys::languageModelAccount("openrouter")}) {
            plant(account, stored);
        }
        for (const Entry entry : keyed) {
            EXPECT_EQ(test(entry), expected) << quillorna::rawValue(entry).toStdString();
        }
    }
    // Covers all the rounds above: nothing stored, then the three unusable values.
    EXPECT_EQ(requestCount(), 0);
}

TEST_F(KeychainProviderTest, KeylessEntriesTakeNoKey)
{
    // An item under Ollama's account must be ignored: the entry still reports no key.
    plant(quillorna::apiKeys::languageModelAccount("ollama"), "whatever");

    EXPECT_EQ(test(Entry::appleTranslate), TestOutcome::failure("Not available on Linux"));
    EXPECT_EQ(testing_support::awaited(provider(Entry::ollama).currentKey()).key, std::nullopt);
    EXPECT_EQ(quillorna::KeychainProvider::masked(
                  testing_support::awaited(provider(Entry::appleTranslate).currentKey()).key.value_or(QString())),
        std::nullopt);
    EXPECT_TRUE(testing_support::awaited(provider(Entry::ollama).saveKey("abc")).saved);
    // The save for Ollama reports success but writes nothing, so the one item left is the planted
    // one.
    EXPECT_EQ(keys.items().size(), 1u);
    EXPECT_EQ(requestCount(), 0);
}

TEST_F(KeychainProviderTest, TheOllamaTestAsksTheServiceOnThisMachineForItsModels)
{
    // Failure messages name the address that was asked, and the port differs from run to run, so
    // it is taken from the fixture's endpoints.
    const QString where = QStringLiteral("127.0.0.1:%1").arg(local.ollama.port());
    struct Case {
        const char* name;
        std::optional<LocalHttpServer::Response> answer;  // none: nothing listens
        TestOutcome expected;
    };
    // Status 200 is not enough: the body must be JSON whose "models" is an array. Two names give
    // "2 installed models" and an empty array is still a success with 0, while HTML or the string
    // "none" is reported as not being Ollama.
    const Case cases[] = {
        {"answering", jsonResponse(200, R"({"models": [{"name": "llama3.1:latest"}, {"name": "qwen2.5:7b"}]})"),
            TestOutcome::success("Running locally, 2 installed models")},
        {"answering with no model", jsonResponse(200, R"({"models": []})"),
            TestOutcome::success("Running locally, 0 installed models")},
        {"answering garbage", LocalHttpServer::Response {200, "<html>It works!</html>", {}, std::nullopt},
            TestOutcome::failure("The server at " + where + " does not answer as Ollama does.")},
        {"answering another service's JSON", jsonResponse(200, R"({"models": "none"})"),
            TestOutcome::failure("The server at " + where + " does not answer as Ollama does.")},
        {"not found", jsonResponse(404, "{}"),
            TestOutcome::failure("The server at " + where + " does not answer as Ollama does.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.serve("/api/tags", *c.answer);
        const std::size_t before = server.requests().size();
        EXPECT_EQ(test(Entry::ollama), c.expected);
        ASSERT_EQ(server.requests().size(), before + 1);
        EXPECT_EQ(server.requests().back().method, "GET");
        EXPECT_EQ(server.requests().back().path, "/api/tags");
    }

    // Nothing listening: the failure says so, never a success.
    quillorna::ServiceEndpoints refusing = local;
    // Only the Ollama address changes, in a copy of the endpoints. The language model service and
    // the key services are then built on that copy, so the fixture's own keep their working
    // address.
    refusing.ollama = refusingOrigin();
    quillorna::LLMService languageModelsThere {defaults, keys, network, refusing};
    const quillorna::KeyServices there {keys, languageModelsThere, translation, network, refusing};
    const auto outcome = testing_support::runToEnd(KeychainProvider(Entry::ollama, there).testKey());
    // The value is optional, so it must be known to be there before the lines below read through
    // it.
    ASSERT_TRUE(outcome.value);
    EXPECT_FALSE(outcome.value->isSuccess());
    // Only the start of the message is compared, which leaves whatever follows "Connection
    // refused" free.
    EXPECT_TRUE(outcome.value->message.startsWith(
        QStringLiteral("Ollama is not running at 127.0.0.1:%1 (Connection refused").arg(refusing.ollama.port())))
        << outcome.value->message.toStdString();
}

TEST_F(KeychainProviderTest, ACandidateKeyIsTestedAndNeverStored)
{
    server.serve("/v1/projects", jsonResponse(200, "{}"));
    plant(quillorna::apiKeys::deepgramAccount(), "stored-key");

    // A key passed to the test is used in place of the stored one and trimmed first, so "
    // typed-key  " is sent as "Token typed-key".
    EXPECT_EQ(test(Entry::deepgram, "  typed-key  "), TestOutcome::success("Key works"));

    EXPECT_EQ(header(server.requests().back(), "Authorization"), "Token typed-key");
    EXPECT_EQ(testing_support::awaited(provider(Entry::deepgram).currentKey()).key, "stored-key");
    // An empty candidate does not fall back to the stored key. The test fails without a request,
    // so the count stays at one.
    EXPECT_EQ(test(Entry::deepgram, ""), TestOutcome::failure("No key configured"));
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(KeychainProviderTest, MaskShowsFourCharactersOfLongKeysAndOnlyBulletsOfShortOnes)
{
    const QString accented = QString("e\u0301").repeated(9);  // nine letters of two code points
    // Up to eight characters the mask is one bullet for each; from nine on it is the first four
    // and twelve bullets. Letters are counted as a reader sees them: nine accented ones show four
    // whole letters, eight code points, and eight of them give eight bullets although they hold
    // sixteen code points.
    const std::vector<std::pair<QString, std::optional<QString>>> cases {
        {"", std::nullopt},
        {"a", QString(1, QChar(0x2022))},
        {"12345678", QString(8, QChar(0x2022))},
        {"123456789", "1234" + twelveBullets},
        {"sk-proj-abcdefghijklmnop", "sk-p" + twelveBullets},
        {accented, QString("e\u0301").repeated(4) + twelveBullets},
        {QString("e\u0301").repeated(8), QString(8, QChar(0x2022))},
    };
    for (const auto& [stored, masked] : cases) {
        plant(quillorna::apiKeys::elevenLabsAccount(), stored);
        EXPECT_EQ(quillorna::KeychainProvider::masked(
                      testing_support::awaited(provider(Entry::elevenLabs).currentKey()).key.value_or(QString())),
            masked)
            << stored.toStdString();
        // Masking is for display only, so the key read back is the whole text that was planted.
        EXPECT_EQ(testing_support::awaited(provider(Entry::elevenLabs).currentKey()).key, stored);
    }
}

TEST_F(KeychainProviderTest, SavingTrimsRemovesBlanksAndKeepsTheOldKeyWhenRefused)
{
    for (const Entry entry : {Entry::deepgram, Entry::deepL, Entry::gemini}) {
        const KeychainProvider entryProvider = provider(entry);
        SCOPED_TRACE(entryProvider.rawValue().toStdString());

        // Trimming comes before the check for forbidden characters. Otherwise the line break at
        // the end would have the key refused.
        EXPECT_TRUE(testing_support::awaited(entryProvider.saveKey("  key-one \n")).saved);
        EXPECT_EQ(testing_support::awaited(entryProvider.currentKey()).key, "key-one");

        // The control character stands inside the key, where trimming cannot remove it, so the
        // save is refused and "key-one" stays.
        const platform::KeySaveResult refused = testing_support::awaited(entryProvider.saveKey("key\u0007two"));
        EXPECT_FALSE(refused.saved);
        EXPECT_EQ(refused.failureMessage, *platform::keyRefusal("key\u0007two"));
        EXPECT_EQ(testing_support::awaited(entryProvider.currentKey()).key, "key-one");

        // A blank key counts as a removal, and that is reported as saved.
        EXPECT_TRUE(testing_support::awaited(entryProvider.saveKey(" \t ")).saved);
        EXPECT_EQ(testing_support::awaited(entryProvider.currentKey()).key, std::nullopt);
        // Puts a key back so that saving nullopt, the other way to remove one, has something to
        // remove.
        testing_support::awaited(entryProvider.saveKey("key-three"));
        testing_support::awaited(entryProvider.saveKey(std::nullopt));
        EXPECT_EQ(testing_support::awaited(entryProvider.currentKey()).key, std::nullopt);
    }
    // Removal must delete the item itself. A blank one left behind would still be counted here.
    EXPECT_TRUE(keys.items().empty());
}

TEST_F(KeychainProviderTest, AKeyringThatSaysNoIsReportedAndTheKeyStays)
{
    plant(quillorna::apiKeys::elevenLabsAccount(), "old-key");
    // Set after planting, so the old key is already in the store when it starts to refuse.
    keys.refusal = "the collection is locked";

    const platform::KeySaveResult result = testing_support::awaited(provider(Entry::elevenLabs).saveKey("new-key"));

    EXPECT_FALSE(result.saved);
    EXPECT_FALSE(result.failureMessage.isEmpty());
    EXPECT_EQ(testing_support::awaited(provider(Entry::elevenLabs).currentKey()).key, "old-key");
}

TEST_F(KeychainProviderTest, BothOpenAIEntriesShareOneKeyAndOlderItemsAreFound)
{
    // The spy must exist before the first save. It expects two signals, one for the save and one
    // for the removal, and is read before the older item is planted.
    QSignalSpy changes(&languageModels, &quillorna::LLMService::changed);

    testing_support::awaited(provider(Entry::openAISpeech).saveKey("sk-shared-123456"));
    EXPECT_EQ(testing_support::awaited(provider(Entry::openAIPostProcessing).currentKey()).key, "sk-shared-123456");
    EXPECT_EQ(quillorna::KeychainProvider::masked(
                  testing_support::awaited(provider(Entry::openAIPostProcessing).currentKey()).key.value_or(QString())),
        "sk-s" + twelveBullets);
    testing_support::awaited(provider(Entry::openAIPostProcessing).saveKey(std::nullopt));
    EXPECT_EQ(testing_support::awaited(provider(Entry::openAISpeech).currentKey()).key, std::nullopt);
    EXPECT_EQ(changes.count(), 2);

    // This item lies under the older service name, with nothing under the current one for this
    // entry. Reading the key must find it all the same.
    keys.plant(quillorna::apiKeys::olderLanguageModelService(), "openrouter", "sk-or-older-key");
    EXPECT_EQ(testing_support::awaited(provider(Entry::openRouter).currentKey()).key, "sk-or-older-key");
    EXPECT_EQ(quillorna::KeychainProvider::masked(
                  testing_support::awaited(provider(Entry::openRouter).currentKey()).key.value_or(QString())),
        "sk-o" + twelveBullets);
}

}  // namespace

namespace {

// Starts each test with OpenRouter and a model of the user's own chosen, so that a key test which
// switched provider or model, even for a moment, would show.
class LanguageModelKeyTest : public ui_test::KeyRegistryFixture
{
protected:
    void SetUp() override
    {
        defaults.setString("llmProvider", "openrouter");
        defaults.setString("llmModel", "my-own-model");
        // The snapshot is taken after the two writes above. Taken before them, it would make the
        // fixture's own setup look like a change.
        stored = defaults.values();
        writes = defaults.writeCount;
    }

    void expectSettingsUntouched()
    {
        EXPECT_EQ(defaults.values(), stored);
        // The number of writes is compared as well as the values, because a setting changed and
        // then put back would leave the values equal.
        EXPECT_EQ(defaults.writeCount, writes);
        // The running service is asked too, since it could hold a choice that differs from the
        // stored one.
        EXPECT_EQ(languageModels.currentProvider(), quillorna::LLMProvider::openRouter);
        EXPECT_EQ(languageModels.currentModel(), "my-own-model");
    }

    std::map<QString, platform::DefaultsValue> stored;
    int writes = 0;
};

TEST_F(LanguageModelKeyTest, TheTestModelAndKeyGoDirectlyToTheProviderAndNoSettingChanges)
{
    answerChatCompletions(server, jsonResponse(200, chatCompletionReply("Hello.")));
    plant(quillorna::apiKeys::languageModelAccount("groq"), "gsk-test-key");
    QSignalSpy changes(&languageModels, &quillorna::LLMService::changed);

    EXPECT_EQ(test(Entry::groq), TestOutcome::success("Key works"));

    ASSERT_EQ(server.requests().size(), 1u);
    const auto& request = server.requests().back();
    EXPECT_EQ(request.path, "/openai/v1/chat/completions");
    EXPECT_EQ(header(request, "Authorization"), "Bearer gsk-test-key");
    // The request names the model meant for testing Groq, not "my-own-model", although that is the
    // current choice.
    EXPECT_EQ(jsonBody(request).value("model").toString(), "llama-3.3-70b-versatile");
    EXPECT_EQ(changes.count(), 0);
    expectSettingsUntouched();
    // The key may appear in the request header but must not reach the log.
    EXPECT_FALSE(log.lines().join('\n').contains("gsk-test-key"));
}

TEST_F(LanguageModelKeyTest, ARefusedKeyFailsWithTheServiceErrorAndNoSettingChanges)
{
    answerChatCompletions(server, jsonResponse(401, "{\"error\":\"invalid key\"}"));
    plant(quillorna::apiKeys::languageModelAccount("openai"), "sk-wrong");

    // The message gives the status only. The "invalid key" text in the answer's body is not part
    // of it.
    EXPECT_EQ(test(Entry::openAIPostProcessing), TestOutcome::failure("API error (HTTP 401)"));

    EXPECT_EQ(jsonBody(server.requests().back()).value("model").toString(), "gpt-5-nano");
    expectSettingsUntouched();
}

TEST_F(LanguageModelKeyTest, OverlappingTestsEachUseTheirOwnProviderAndLeaveTheChoiceAlone)
{
    answerChatCompletions(server, jsonResponse(200, chatCompletionReply("Hello.")));
    // Every chat path is held back, so both requests stay open together. Answered at once, the
    // first test could end before the second began and nothing would overlap.
    for (const char* path : chatCompletionPaths) {
        server.hold(QString::fromLatin1(path));
    }
    plant(quillorna::apiKeys::languageModelAccount("openai"), "sk-openai");
    plant(quillorna::apiKeys::languageModelAccount("gemini"), "gemini-key");

    // The two outcomes are declared before the coroutines that fill them by reference, so they
    // outlive them.
    TaskOutcome<TestOutcome> first;
    TaskOutcome<TestOutcome> second;
    // The task is taken by value, so the coroutine owns it while it waits. The outcome gets its
    // value only when the test has finished.
    auto run = [](QCoro::Task<TestOutcome> task, TaskOutcome<TestOutcome>& outcome) -> QCoro::Task<> {
        outcome.value = co_await std::move(task);
    };
    auto firstRun = run(provider(Entry::openAISpeech).testKey(), first);
    auto secondRun = run(provider(Entry::gemini).testKey(), second);
    // Wait until the server holds both requests, ten seconds at most. Only then does the check
    // below look at the settings in the middle of both tests.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.heldRequestCount() == 2; }, 10000));
    // While both wait for their answers, a dictation would still see the user's choice.
    expectSettingsUntouched();
    for (const char* path : chatCompletionPaths) {
        server.release(QString::fromLatin1(path));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.value && second.value; }, 10000));

    EXPECT_EQ(*first.value, TestOutcome::success("Key works"));
    EXPECT_EQ(*second.value, TestOutcome::success("Key works"));
    QStringList models;
    for (const auto& request : server.requests()) {
        models.append(jsonBody(request).value("model").toString());
    }
    // The two requests can arrive in either order, so the names are sorted before comparing. One
    // of each shows that neither test used the other's provider.
    models.sort();
    EXPECT_EQ(models, (QStringList {"gemini-2.5-flash", "gpt-5-nano"}));
    expectSettingsUntouched();
}

}  // namespace
