/*
 * Tests translation through DeepL and the storage of its key, with two local HTTP servers in place
 * of the free and paid hosts. The key's ending decides which host gets the request, and language
 * codes are converted differently for source and target. Failures come back as no translation
 * rather than as an error; some also leave one log line, which the tests compare exactly. Each
 * test has its own servers, key store and log.
 */
#include "pipeline/TranslationService.h"
#include "platform/scripted/InMemoryKeyStore.h"
#include "support/LocalHttpServer.h"
#include "support/LogCapture.h"
#include "support/ServiceReplies.h"
#include "support/TaskOutcome.h"

#include <QNetworkAccessManager>

#include <gtest/gtest.h>

namespace {

using namespace testing_support;
using quillorna::TranslationService;

// DeepL's free and paid hosts as two local servers.
class TranslationServiceTest : public ::testing::Test
{
protected:
    // The two hosts are passed separately so that a test can tell from the request counts which
    // one a key was sent to.
    static quillorna::ServiceEndpoints endpoints(const QUrl& free, const QUrl& paid)
    {
        auto local = localEndpoints(free);
        local.deepLFree = free;
        local.deepLPaid = paid;
        return local;
    }

    // The result is nested: the outer optional says whether the task ended with a value, the inner
    // one whether there was a translation. Here both kinds of nothing become one, so a test that
    // must tell them apart runs the task itself. The trailing space in the text is deliberate
    // input for the request check.
    std::optional<QString> translate(const QString& key, const QString& source = "en", const QString& target = "de")
    {
        return runToEnd(service.translateWithDeepL("Hello world ", source, target, key)).value.value_or(std::nullopt);
    }

    LogCapture log;
    platform::InMemoryKeyStore keys;
    LocalHttpServer freeHost;
    LocalHttpServer paidHost;
    QNetworkAccessManager network;
    // Must come after the servers, because its initializer starts them listening and needs their
    // addresses.
    TranslationService service {keys, network, endpoints(listening(freeHost), listening(paidHost))};
};

TEST_F(TranslationServiceTest, SendsTheTextWithTheKeyAndTheLanguageCodes)
{
    answerDeepL(paidHost, jsonResponse(200, deepLReply("Hallo Welt")));

    EXPECT_EQ(translate("paid-key", "en", "pt-BR"), "Hallo Welt");

    ASSERT_EQ(paidHost.requests().size(), 1u);
    const auto& request = paidHost.requests().back();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/v2/translate");
    EXPECT_EQ(header(request, "Authorization"), "DeepL-Auth-Key paid-key");
    EXPECT_EQ(header(request, "Content-Type"), "application/json");
    // QJsonObject keeps its keys sorted, so the compact form has a fixed order and can be compared
    // as text. The codes arrive in capitals, and the text keeps its trailing space.
    EXPECT_EQ(QJsonDocument(jsonBody(request)).toJson(QJsonDocument::Compact),
        R"({"source_lang":"EN","target_lang":"PT-BR","text":["Hello world "]})");
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(TranslationServiceTest, AKeyEndingInFxGoesToTheFreeHostCaseSensitively)
{
    // Both hosts answer, with different words, so a request sent to the wrong one shows up as a
    // wrong translation and not merely as a failure.
    answerDeepL(freeHost, jsonResponse(200, deepLReply("frei")));
    answerDeepL(paidHost, jsonResponse(200, deepLReply("bezahlt")));

    EXPECT_EQ(translate("abc:fx"), "frei");
    EXPECT_EQ(translate("abc:FX"), "bezahlt");
    EXPECT_EQ(freeHost.requests().size(), 1u);
    EXPECT_EQ(paidHost.requests().size(), 1u);
}

TEST(DeepLLanguageCodes, TargetsTakeTheRegionDeepLWantsAndSourcesNone)
{
    // The columns are the app's code, the target form and the source form. As a target, "en" gains
    // a region and "zh-CN" becomes "ZH-HANS", while "sv-SE" loses its region; as a source, each is
    // cut to the bare language. A single letter passes through in capitals.
    const std::vector<std::tuple<QString, QString, QString>> cases {
        {"en", "EN-US", "EN"},
        {"pt-BR", "PT-BR", "PT"},
        {"zh-CN", "ZH-HANS", "ZH"},
        {"de", "DE", "DE"},
        {"uk-UA", "UK", "UK"},
        {"sv-SE", "SV", "SV"},
        {"x", "X", "X"},
    };
    for (const auto& [code, target, source] : cases) {
        EXPECT_EQ(TranslationService::deepLLanguageCode(code), target) << code.toStdString();
        EXPECT_EQ(TranslationService::deepLSourceCode(code), source) << code.toStdString();
    }
}

struct NoTranslationCase {
    const char* rule;
    LocalHttpServer::Response reply;
    // The one line logged, or none.
    std::optional<QString> line;
};

void PrintTo(const NoTranslationCase& c, std::ostream* out)
{
    *out << c.rule;
}

class NoTranslation : public TranslationServiceTest, public ::testing::WithParamInterface<NoTranslationCase>
{
};

TEST_P(NoTranslation, YieldsNothing)
{
    const NoTranslationCase& c = GetParam();
    // The key used below does not end in ":fx", so the paid host is the one that must hold the
    // reply.
    answerDeepL(paidHost, c.reply);

    EXPECT_EQ(translate("key"), std::nullopt) << c.rule;
    EXPECT_EQ(log.lines(), c.line ? QStringList {*c.line} : QStringList {}) << c.rule;
}

// Three groups with different logging. A status other than 200 is logged by number, even a 201
// with a usable body. A 200 whose body holds no usable text is silent, blanks included. A
// connection that breaks is logged with its reason.
INSTANTIATE_TEST_SUITE_P(Cases, NoTranslation,
    ::testing::Values(NoTranslationCase {"a refused key", jsonResponse(403, "{}"), "[Murmelink][DeepL] HTTP 403"},
        NoTranslationCase {"the quota is used up", jsonResponse(456, R"({"message":"Quota exceeded"})"),
            "[Murmelink][DeepL] HTTP 456"},
        NoTranslationCase {
            "a success other than 200", jsonResponse(201, deepLReply("x")), "[Murmelink][DeepL] HTTP 201"},
        NoTranslationCase {"an empty translations array", jsonResponse(200, R"({"translations":[]})"), std::nullopt},
        NoTranslationCase {"a body that is not JSON", jsonResponse(200, "<html>"), std::nullopt},
        NoTranslationCase {
            "a text that is not a string", jsonResponse(200, R"({"translations":[{"text":7}]})"), std::nullopt},
        NoTranslationCase {"an empty translation", jsonResponse(200, deepLReply("")), std::nullopt},
        NoTranslationCase {"a translation of blanks", jsonResponse(200, deepLReply(" \n ")), std::nullopt},
        NoTranslationCase {
            "a closed connection", closedConnection(), "[Murmelink][DeepL] Request failed: Connection closed"}));

TEST_F(TranslationServiceTest, ARefusedConnectionIsLoggedAndYieldsNothing)
{
    // Needs a service of its own, since the fixture's paid host accepts connections.
    TranslationService refused(keys, network, endpoints(freeHost.baseUrl(), refusingOrigin()));
    const auto outcome = runToEnd(refused.translateWithDeepL("Hello", "en", "de", "key"));
    // Checked before the value is read: a refused connection must end the task normally with an
    // empty result, not with an error.
    ASSERT_FALSE(outcome.error);
    EXPECT_EQ(*outcome.value, std::nullopt);
    EXPECT_EQ(log.lines(), QStringList {"[Murmelink][DeepL] Request failed: Connection refused"});
}

TEST_F(TranslationServiceTest, TheDeepLKeyIsStoredTrimmedAndRemoved)
{
    EXPECT_EQ(testing_support::awaited(service.loadDeepLKey()), std::nullopt);
    EXPECT_TRUE(testing_support::awaited(service.saveDeepLKey(" abc:fx\n")).saved);
    EXPECT_EQ(testing_support::awaited(service.loadDeepLKey()), "abc:fx");
    EXPECT_EQ(keys.read("com.murmelink.app", "deepl-api-key"), "abc:fx");

    // Trimming only reaches the ends, so the line break in the middle remains, and a header value,
    // which is how the key is sent, cannot contain one. The save is refused and the key stored
    // earlier stays in place.
    const auto refused = testing_support::awaited(service.saveDeepLKey("abc\r\ndef"));
    EXPECT_FALSE(refused.saved);
    EXPECT_EQ(testing_support::awaited(service.loadDeepLKey()), "abc:fx");

    // After deletion, loading gives the same answer as before any key was saved.
    testing_support::awaited(service.deleteDeepLKey());
    EXPECT_EQ(testing_support::awaited(service.loadDeepLKey()), std::nullopt);
}

}  // namespace
