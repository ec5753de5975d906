/*
 * Checks what the service sends for each combination of provider, model and stored key. A table
 * row sets up the choice, runs one request against the local server, then compares path, headers,
 * JSON body and the log line with the row. With a key the request goes to the provider; without
 * one it goes to the relay, except for the two Ollama providers, which stay direct. The remaining
 * tests cover which of two stored keys wins and the addresses used outside tests.
 */
#include "LLMServiceFixture.h"

#include <QJsonArray>

namespace {

using namespace testing_support;
using quillorna::LLMProvider;
using testing_support::LLMServiceFixture;

// One row: the first fields are the user's choice, the later ones what must arrive at the server.
struct RequestCase {
    const char* rule;
    LLMProvider provider;
    QString model;
    // Nothing means no item is stored at all, while an empty string stores an empty item. The last
    // row of the table shows that both lead to the relay.
    std::optional<QString> storedKey;
    // All providers share one local server here, so the path is what tells their endpoints apart.
    QByteArray path;
    // Nothing: the request must carry no Authorization header.
    std::optional<QByteArray> authorization;
    bool viaRelay;
    // Equals the chosen model on direct routes, including OpenRouter's vendor prefix. The relay
    // rows expect "gpt-5-mini" whatever was chosen.
    QString modelSent;
    // The members besides "model" and "messages", exactly.
    QJsonObject familyMembers;
};

void PrintTo(const RequestCase& c, std::ostream* out)
{
    *out << c.rule;
}

// Makes objects comparable as readable text. QJsonObject keeps its keys sorted, so the order in
// which members were added does not matter.
std::string jsonText(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

// The parameter sets that go with a model family. The first two name the token limit differently
// from otherFamily and send no temperature; they differ from each other only in effort.
const QJsonObject newFamily {{"max_completion_tokens", 2048}, {"reasoning_effort", "minimal"}};
const QJsonObject reasoningFamily {{"max_completion_tokens", 2048}, {"reasoning_effort", "low"}};
const QJsonObject otherFamily {{"temperature", 0.3}, {"max_tokens", 2048}};
const QJsonObject geminiFamily {{"temperature", 0.3}};

// GoogleTest builds a fresh fixture for each row, so the server's request list starts empty and no
// key is left over from the row before.
class LLMRequestTable : public LLMServiceFixture, public ::testing::WithParamInterface<RequestCase>
{
};

TEST_P(LLMRequestTable, SendsTheProvidersUrlHeadersAndBody)
{
    const RequestCase& c = GetParam();
    choose(c.provider, c.model);
    if (c.storedKey) {
        storeKey(c.provider, *c.storedKey);
    }
    answerChatCompletions(server, jsonResponse(200, chatCompletionReply("done")));

    const auto outcome = process("so uhm hello", "de", "en");

    // Prints the error's description with the row's rule, because a missing value alone would not
    // say what went wrong.
    ASSERT_EQ(outcome.value, "done") << c.rule << ": " << outcome.errorDescription().value_or("").toStdString();
    // Exactly one request: a direct call is not followed by a relay call, nor the other way round.
    ASSERT_EQ(server.requests().size(), 1u);
    const auto& request = server.requests().back();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, c.path);
    EXPECT_EQ(header(request, "Content-Type"), "application/json");
    // Compares optionals, so a row without a value fails if any Authorization header is present,
    // even an empty one.
    EXPECT_EQ(header(request, "Authorization"), c.authorization);
    // The relay is identified by its own header, which a direct request must not carry.
    EXPECT_EQ(header(request, "X-Test-Relay"),
        c.viaRelay ? std::optional<QByteArray>("relay-credential") : std::optional<QByteArray>());

    // take() removes each member once it is read. What is left must equal the family's members
    // exactly, so an unexpected extra field fails the row as well.
    QJsonObject body = jsonBody(request);
    EXPECT_EQ(body.take("model").toString(), c.modelSent);
    const QJsonArray messages = body.take("messages").toArray();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0].toObject().value("role").toString(), "system");
    EXPECT_TRUE(messages[0].toObject().value("content").toString().startsWith("You are a dictation text cleaner."));
    EXPECT_EQ(jsonText(messages[1].toObject()),
        jsonText({{"role", "user"}, {"content", "<dictation>so uhm hello</dictation>"}}));
    EXPECT_EQ(jsonText(body), jsonText(c.familyMembers)) << c.rule;

    const QString route = c.viaRelay ? "proxy" : "direct";
    // Compares the whole list, so the line must be logged exactly once. It names the model that
    // was sent, not the one chosen, and "en" appears as "English".
    EXPECT_EQ(log.linesStartingWith("[Quillorna] LLM cleanup:"),
        QStringList {QString("[Quillorna] LLM cleanup: route=%1, provider=%2, model=%3, outputLang=English, "
                             "skipTranslation=false")
                         .arg(route, displayName(c.provider), c.modelSent)});
}

// The family is decided by the model's name after an "openai/" prefix is removed:
// "openai/gpt-5-mini" gets the newer parameters, while "x/gpt-5" keeps its prefix and falls into
// the other family. Through the relay the chosen model no longer matters: "o4-mini" would take low
// effort directly, but is sent as "gpt-5-mini" with minimal effort. Local Ollama ignores a stored
// key, and Ollama Cloud without one still sends "Bearer " with nothing after it.
INSTANTIATE_TEST_SUITE_P(Cases, LLMRequestTable,
    ::testing::Values(RequestCase {"OpenAI's newer family", LLMProvider::openAI, "gpt-5-nano", "sk-1",
                          "/v1/chat/completions", "Bearer sk-1", false, "gpt-5-nano", newFamily},
        RequestCase {"a reasoning model takes low effort", LLMProvider::openAI, "o4-mini", "sk-1",
            "/v1/chat/completions", "Bearer sk-1", false, "o4-mini", reasoningFamily},
        RequestCase {"an o1 model as well", LLMProvider::openAI, "o1-preview", "sk-1", "/v1/chat/completions",
            "Bearer sk-1", false, "o1-preview", reasoningFamily},
        RequestCase {"an older OpenAI model takes a temperature and a token limit", LLMProvider::openAI, "gpt-4o",
            "sk-1", "/v1/chat/completions", "Bearer sk-1", false, "gpt-4o", otherFamily},
        RequestCase {"Groq", LLMProvider::groq, "llama-3.3-70b-versatile", "gsk", "/openai/v1/chat/completions",
            "Bearer gsk", false, "llama-3.3-70b-versatile", otherFamily},
        RequestCase {"Gemini carries no token limit", LLMProvider::gemini, "gemini-2.5-flash", "AIza",
            "/v1beta/openai/chat/completions", "Bearer AIza", false, "gemini-2.5-flash", geminiFamily},
        RequestCase {"OpenRouter keeps the vendor prefix and tests the family without it", LLMProvider::openRouter,
            "openai/gpt-5-mini", "or", "/api/v1/chat/completions", "Bearer or", false, "openai/gpt-5-mini", newFamily},
        RequestCase {"OpenRouter with another vendor", LLMProvider::openRouter, "anthropic/claude-sonnet-4", "or",
            "/api/v1/chat/completions", "Bearer or", false, "anthropic/claude-sonnet-4", otherFamily},
        RequestCase {"a prefix other than openai/ hides the family", LLMProvider::openRouter, "x/gpt-5", "or",
            "/api/v1/chat/completions", "Bearer or", false, "x/gpt-5", otherFamily},
        RequestCase {"local Ollama never sends a key", LLMProvider::ollama, "llama3.1", "stored-anyway",
            "/v1/chat/completions", std::nullopt, false, "llama3.1", otherFamily},
        RequestCase {"local Ollama without a key is still direct", LLMProvider::ollama, "llama3.1", std::nullopt,
            "/v1/chat/completions", std::nullopt, false, "llama3.1", otherFamily},
        RequestCase {"Ollama Cloud without a key sends an empty bearer", LLMProvider::ollamaCloud, "llama3.3",
            std::nullopt, "/v1/chat/completions", "Bearer ", false, "llama3.3", otherFamily},
        RequestCase {"OpenAI without a key goes to the relay", LLMProvider::openAI, "gpt-5-nano", std::nullopt,
            "/api/ai", std::nullopt, true, "gpt-5-mini", newFamily},
        RequestCase {"the relay drops the temperature and token limit", LLMProvider::groq, "llama-3.1-8b-instant",
            std::nullopt, "/api/ai", std::nullopt, true, "gpt-5-mini", newFamily},
        RequestCase {"the relay turns low effort into minimal", LLMProvider::openAI, "o4-mini", std::nullopt, "/api/ai",
            std::nullopt, true, "gpt-5-mini", newFamily},
        RequestCase {"Gemini through the relay", LLMProvider::gemini, "gemini-2.5-pro", std::nullopt, "/api/ai",
            std::nullopt, true, "gpt-5-mini", newFamily},
        RequestCase {"an empty stored key counts as none", LLMProvider::openRouter, "openai/gpt-4o", "", "/api/ai",
            std::nullopt, true, "gpt-5-mini", newFamily}));

TEST_F(LLMServiceFixture, AKeyKeptOnlyUnderTheOlderServiceIsUsed)
{
    choose(LLMProvider::openAI, "gpt-4o");
    // Planted straight into the store under the older service name, with nothing under the current
    // one, so the lookup has to fall back.
    keys.plant("com.murmelink.openai-api-key", "openai", "sk-old");
    answerChatCompletions(server, jsonResponse(200, chatCompletionReply("done")));

    EXPECT_EQ(process().value, "done");
    EXPECT_EQ(header(server.requests().back(), "Authorization"), "Bearer sk-old");
}

TEST_F(LLMServiceFixture, TheCurrentItemWinsOverTheOlderOne)
{
    choose(LLMProvider::openAI, "gpt-4o");
    keys.plant("com.murmelink.openai-api-key", "openai", "sk-old");
    // Both items now exist with different values, so the header shows which one was read.
    storeKey(LLMProvider::openAI, "sk-new");
    answerChatCompletions(server, jsonResponse(200, chatCompletionReply("done")));

    EXPECT_EQ(process().value, "done");
    EXPECT_EQ(header(server.requests().back(), "Authorization"), "Bearer sk-new");
}

TEST_F(LLMServiceFixture, TheStandardEndpointsReachLocalOllamaOverPlainHttp)
{
    // Reads the built-in addresses and sends nothing. The numeric loopback host needs no name
    // lookup.
    const QUrl& ollama = quillorna::ServiceEndpoints::standard().ollama;
    EXPECT_EQ(ollama.scheme(), "http");
    EXPECT_EQ(ollama.port(), 11434);
    EXPECT_EQ(ollama.host(), "127.0.0.1");
    // Requests to these services carry a key or the relay's credential in a header, so plain HTTP
    // would expose it on the network.
    for (const QUrl& remote : {quillorna::ServiceEndpoints::standard().openAI,
             quillorna::ServiceEndpoints::standard().ollamaCloud, quillorna::ServiceEndpoints::standard().relay}) {
        EXPECT_EQ(remote.scheme(), "https") << remote.toString().toStdString();
    }
}

}  // namespace
