/*
 * Checks that a request carrying a credential does not follow a redirect to another server, but
 * does follow one within its own. Each row describes one kind of request: its path, its credential
 * header, an answer it accepts and a function that sends it. Both tests send the request to one
 * local server, which answers with a redirect, and then look at what the servers received.
 */
#include "pipeline/ApiKeyAccounts.h"
#include "pipeline/KeyCheck.h"
#include "pipeline/LLMService.h"
#include "pipeline/TranslationService.h"
#include "platform/scripted/InMemoryKeyStore.h"
#include "platform/scripted/InMemoryUserDefaults.h"
#include "support/LocalHttpServer.h"
#include "support/LogCapture.h"
#include "support/ServiceReplies.h"
#include "support/TaskOutcome.h"

#include <QNetworkAccessManager>

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace testing_support;
using quillorna::LLMProvider;

// Sends one keyed request to the services at `endpoints` and tells whether it came back
// with a usable answer.
using KeyedSend = std::function<bool(const quillorna::ServiceEndpoints&, QNetworkAccessManager&)>;

struct KeyedRequest {
    const char* name;
    QString path;
    QByteArray credentialHeader;
    // The full header value, prefix included, as the server must receive it.
    QByteArray credentialValue;
    // Must be an answer that this row's send accepts. Otherwise the refused redirect would look
    // right for the wrong reason, since send would return false even after following it.
    LocalHttpServer::Response goodAnswer;
    KeyedSend send;
};

void PrintTo(const KeyedRequest& request, std::ostream* out)
{
    *out << request.name;
}

bool languageModelAnswers(LLMProvider provider, std::optional<QString> key,
    const quillorna::ServiceEndpoints& endpoints, QNetworkAccessManager& network)
{
    platform::InMemoryUserDefaults defaults;
    platform::InMemoryKeyStore keys;
    // Without a key the store stays empty, and the service turns to the relay. The relay row
    // depends on this.
    if (key) {
        keys.plant(
            quillorna::apiKeys::appService(), quillorna::apiKeys::languageModelAccount(rawValue(provider)), *key);
    }
    quillorna::LLMService service(defaults, keys, network, endpoints);
    service.setProvider(provider);
    // The service and its stores are local, so the task has to run to its end before this function
    // returns.
    return runToEnd(service.process("hello", "auto", "auto", QString(), false, {})).value.has_value();
}

bool deepLAnswers(const quillorna::ServiceEndpoints& endpoints, QNetworkAccessManager& network)
{
    platform::InMemoryKeyStore keys;
    quillorna::TranslationService service(keys, network, endpoints);
    // This call takes the key as an argument, so nothing is planted in the key store.
    const auto outcome = runToEnd(service.translateWithDeepL("Hello", "en", "de", "deepl-secret"));
    // Two optionals are nested here. The outer one is empty if the task ended without a value, the
    // inner one if there is no translation; both count as no answer.
    return outcome.value.value_or(std::nullopt).has_value();
}

bool keyCheckAnswers(const quillorna::ServiceEndpoints& endpoints, QNetworkAccessManager& network)
{
    QUrl url = endpoints.openAI;
    url.setPath(QStringLiteral("/v1/models"));
    const auto outcome
        = runToEnd(quillorna::checkKey(network, url, "Authorization", QStringLiteral("Bearer "), "sk-secret"));
    // A reply with another status can also be a value, so the status is checked too; an unfollowed
    // 307 must not pass as an answer.
    return outcome.value && outcome.value->status == 200;
}

const KeyedRequest keyedRequests[] = {
    {"a language model with the user's key", "/v1/chat/completions", "authorization", "Bearer sk-secret",
        jsonResponse(200, chatCompletionReply("done")),
        [](const auto& endpoints, auto& network) {
            return languageModelAnswers(LLMProvider::openAI, "sk-secret", endpoints, network);
        }},
    {"the relay with its credential", "/api/ai", "x-test-relay", "relay-credential",
        jsonResponse(200, chatCompletionReply("done")),
        [](const auto& endpoints, auto& network) {
            return languageModelAnswers(LLMProvider::openAI, std::nullopt, endpoints, network);
        }},
    {"DeepL with the user's key", "/v2/translate", "authorization", "DeepL-Auth-Key deepl-secret",
        jsonResponse(200, deepLReply("Hallo")), deepLAnswers},
    {"a key check of the settings window", "/v1/models", "authorization", "Bearer sk-secret",
        jsonResponse(200, R"({"data":[]})"), keyCheckAnswers},
};

class KeyedRedirect : public ::testing::TestWithParam<KeyedRequest>
{
protected:
    static LocalHttpServer::Response redirectTo(const QUrl& target)
    {
        // A 307 keeps the method and the body, so a client that follows it repeats the whole
        // request at the target.
        return {307, QByteArray(), {{"Location", target.toEncoded()}}, std::nullopt};
    }

    LogCapture log;
    LocalHttpServer home;
    // Both servers run at the same time, so their addresses or ports differ, which makes this one
    // another origin.
    LocalHttpServer elsewhere;
    QNetworkAccessManager network;
};

TEST_P(KeyedRedirect, NeverFollowsToAnotherOrigin)
{
    const KeyedRequest& request = GetParam();
    const quillorna::ServiceEndpoints endpoints = localEndpoints(listening(home));
    QUrl target = listening(elsewhere);
    // The path stays the same, so only the origin differs from the first request.
    target.setPath(request.path);
    home.serve(request.path, redirectTo(target));
    // A usable answer waits at the target, so following the redirect would make send succeed and
    // fail the test.
    elsewhere.serve(request.path, request.goodAnswer);

    EXPECT_FALSE(request.send(endpoints, network));

    // One request means that the redirect was not retried either. It is an ASSERT because front()
    // below needs an element.
    ASSERT_EQ(home.requests().size(), 1u);
    EXPECT_EQ(header(home.requests().front(), request.credentialHeader), request.credentialValue);
    EXPECT_TRUE(elsewhere.requests().empty()) << "the credential reached another server";
}

TEST_P(KeyedRedirect, FollowsWithinItsOwnOrigin)
{
    const KeyedRequest& request = GetParam();
    const quillorna::ServiceEndpoints endpoints = localEndpoints(listening(home));
    QUrl moved = home.baseUrl();
    // For DeepL, "/v2/translate" becomes "/moved/v2/translate" on the same server.
    moved.setPath(QStringLiteral("/moved") + request.path);
    home.serve(request.path, redirectTo(moved));
    home.serve(moved.path(), request.goodAnswer);

    EXPECT_TRUE(request.send(endpoints, network));

    EXPECT_EQ(home.requestedPaths(), (QStringList {request.path, moved.path()}));
    // The second request must carry the credential again, or the real service would refuse it
    // after the move.
    EXPECT_EQ(header(home.requests().back(), request.credentialHeader), request.credentialValue);
}

INSTANTIATE_TEST_SUITE_P(Requests, KeyedRedirect, ::testing::ValuesIn(keyedRequests));

}  // namespace
