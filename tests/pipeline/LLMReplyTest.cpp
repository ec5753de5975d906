/*
 * Scripts one HTTP reply on a local server, runs a cleanup request through the service to its end,
 * and checks what comes out. A usable reply yields trimmed text. Wrong statuses, wrong JSON shapes
 * and empty contents end in an LLMError, while unreadable JSON and network failures keep their own
 * error types. The reply must be set before process() is called, because that call returns only
 * when the request has finished.
 */
#include "LLMServiceFixture.h"

#include "pipeline/HttpExchange.h"
#include "pipeline/LLMError.h"

#include <QCoreApplication>

namespace {

using namespace testing_support;
using quillorna::JsonReadError;
using quillorna::LLMError;
using quillorna::LLMProvider;
using quillorna::TransportError;
using testing_support::LLMServiceFixture;

class LLMReplyTest : public LLMServiceFixture
{
protected:
    // The stored key makes requests go straight to the provider's path; without one, Groq requests
    // would take the relay route.
    LLMReplyTest()
    {
        choose(LLMProvider::groq, "llama-3.3-70b-versatile");
        storeKey(LLMProvider::groq, "gsk-test");
    }

    // Rethrows the stored exception to learn its type. The result is empty both when nothing was
    // thrown and when the error is of another type, so a test that needs to tell these apart must
    // look at the outcome itself.
    std::optional<LLMError> llmError(const testing_support::TaskOutcome<QString>& outcome)
    {
        try {
            if (outcome.error) {
                std::rethrow_exception(outcome.error);
            }
        } catch (const LLMError& error) {
            return error;
        } catch (...) {
        }
        return std::nullopt;
    }
};

TEST_F(LLMReplyTest, TheContentComesBackTrimmed)
{
    // Blanks at both ends go, while the space inside the sentence stays.
    answerChatCompletions(server, jsonResponse(200, chatCompletionReply("   Hello, world.\n")));
    EXPECT_EQ(process().value, "Hello, world.");
}

// One row of the failure table: the server's reply, and the kind and the user-visible text of the
// error it must lead to.
struct FailureCase {
    const char* rule;
    LocalHttpServer::Response reply;
    LLMError::Kind kind;
    QString description;
};

void PrintTo(const FailureCase& c, std::ostream* out)
{
    *out << c.rule;
}

// The parameter comes in through WithParamInterface because the base fixture already derives from
// ::testing::Test; TestWithParam would add a second Test base.
class LLMReplyFailures : public LLMReplyTest, public ::testing::WithParamInterface<FailureCase>
{
};

TEST_P(LLMReplyFailures, ThrowTheLanguageModelsError)
{
    const FailureCase& c = GetParam();
    answerChatCompletions(server, c.reply);

    const auto outcome = process();

    ASSERT_FALSE(outcome.value) << c.rule;
    const auto error = llmError(outcome);
    // Has to stop the test here, since the next lines dereference the optional.
    ASSERT_TRUE(error) << c.rule;
    EXPECT_EQ(error->kind(), c.kind) << c.rule;
    EXPECT_EQ(error->localizedDescription(), c.description) << c.rule;
}

// The status is judged before the body: 201 with a perfectly usable reply is still an API error,
// and 500 with "oops" is an API error rather than a JSON error. With status 200, a content that is
// a string but blank is an empty reply, while a missing or wrongly typed member is a parse error.
INSTANTIATE_TEST_SUITE_P(Cases, LLMReplyFailures,
    ::testing::Values(FailureCase {"an empty content", jsonResponse(200, chatCompletionReply("")),
                          LLMError::Kind::emptyReply, "The language model returned an empty reply"},
        FailureCase {"a content of blanks", jsonResponse(200, chatCompletionReply(" \n\t ")),
            LLMError::Kind::emptyReply, "The language model returned an empty reply"},
        FailureCase {"an empty choices array", jsonResponse(200, R"({"choices":[]})"), LLMError::Kind::parseError,
            "Failed to parse LLM response"},
        FailureCase {"no choices at all", jsonResponse(200, R"({"error":"x"})"), LLMError::Kind::parseError,
            "Failed to parse LLM response"},
        FailureCase {"a message without content",
            jsonResponse(200, R"({"choices":[{"message":{"role":"assistant"}}]})"), LLMError::Kind::parseError,
            "Failed to parse LLM response"},
        FailureCase {"a content that is not a string", jsonResponse(200, chatCompletionReply(QJsonValue(42))),
            LLMError::Kind::parseError, "Failed to parse LLM response"},
        FailureCase {"a message that is not an object", jsonResponse(200, R"({"choices":[{"message":"hi"}]})"),
            LLMError::Kind::parseError, "Failed to parse LLM response"},
        FailureCase {"a JSON array in place of the object", jsonResponse(200, "[1,2]"), LLMError::Kind::parseError,
            "Failed to parse LLM response"},
        FailureCase {"a status other than 200, also a success", jsonResponse(201, chatCompletionReply("hi")),
            LLMError::Kind::apiError, "API error (HTTP 201)"},
        FailureCase {"a refused key", jsonResponse(401, R"({"error":"bad key"})"), LLMError::Kind::apiError,
            "API error (HTTP 401)"},
        FailureCase {"a server error", jsonResponse(500, "oops"), LLMError::Kind::apiError, "API error (HTTP 500)"}));

TEST_F(LLMReplyTest, AnApiErrorCarriesTheBodyButDoesNotShowIt)
{
    answerChatCompletions(server, jsonResponse(429, R"({"error":"slow down"})"));
    auto error = llmError(process());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->status(), 429);
    // The body stays available to code, while the description in the table above names only the
    // status.
    EXPECT_EQ(error->body(), R"({"error":"slow down"})");

    // The bytes 0xFF and 0xFE cannot occur in UTF-8, so the body cannot be decoded and "unknown"
    // stands in for it. The second script replaces the first on the same server.
    answerChatCompletions(server, jsonResponse(500, QByteArray("\xff\xfe broken", 9)));
    error = llmError(process());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->body(), "unknown");
}

TEST_F(LLMReplyTest, ABodyThatIsNotJsonThrowsTheReadersError)
{
    answerChatCompletions(server, jsonResponse(200, "{\"choices\": [oops"));
    const auto outcome = process();
    // The parser's error passes through unwrapped, so callers that handle only LLMError will not
    // catch it.
    EXPECT_TRUE(outcome.threw<JsonReadError>());
    EXPECT_FALSE(outcome.threw<LLMError>());
}

TEST_F(LLMReplyTest, AClosedConnectionIsTheNetworksOwnError)
{
    answerChatCompletions(server, closedConnection());
    const auto outcome = process();
    // A failure below HTTP has no status to report, so it is not turned into an LLMError.
    EXPECT_TRUE(outcome.threw<TransportError>());
    EXPECT_FALSE(outcome.threw<LLMError>());
    EXPECT_EQ(outcome.errorDescription(), "Connection closed");
}

TEST_F(LLMReplyTest, ARefusedConnectionIsTheNetworksOwnError)
{
    // A second service shares the fixture's settings, keys and network but points at an origin
    // that refuses connections; the fixture's server plays no part.
    quillorna::LLMService refused(
        defaults, keys, network, testing_support::localEndpoints(testing_support::refusingOrigin()));
    const auto outcome = runToEnd(refused.process("hello", "auto", "auto", QString(), false, {}));
    EXPECT_TRUE(outcome.threw<TransportError>());
    EXPECT_EQ(outcome.errorDescription(), "Connection refused");
}

TEST_F(LLMReplyTest, IsProcessingWhileTheRequestRunsAndClearsOnALaterTurn)
{
    // Declared before the subscription, so it outlives the callback that writes to it.
    std::vector<bool> seen;
    // Subscribing reports the current value at once, which accounts for the first false in the
    // expected list.
    const auto subscription = service.observeIsProcessing([&](const bool& value) { seen.push_back(value); });
    answerChatCompletions(server, jsonResponse(500, "no"));

    const auto outcome = process();
    ASSERT_TRUE(outcome.error);
    // The flag is cleared by a posted event, so the last false may still be queued when process()
    // returns. The failing reply shows that the flag is cleared after an error too.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(seen, (std::vector<bool> {false, true, false}));
    EXPECT_FALSE(service.isProcessing());
}

}  // namespace
