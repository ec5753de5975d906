/*
 * Checks the button that tries out a DeepL key, with two local HTTP servers in place of the free
 * and the paid host. answerUsage gives both the same answer, so the choice of host shows in which
 * one received a request, and test() starts a run and waits until the page is idle. Two tables
 * cover the choice of host and the line for each failure. The later tests look at the time in
 * between, by holding an answer back on the server while the page is used or closed.
 */
#include "AISettingsFixture.h"

#include "support/EventLoopWait.h"

#include <QSignalSpy>

namespace {

using namespace testing_support;

class DeepLKeyTest : public AISettingsFixture
{
protected:
    // Runs the test and waits for its line.
    std::optional<QString> test(quillorna::AISettingsModel& page)
    {
        page.testDeepLKey();
        // A run that never ends is reported here, and the line is returned all the same, so the
        // caller's comparison fails too.
        EXPECT_TRUE(runEventLoopUntil([&] { return !page.isTestingDeepL(); }));
        return page.deepLTestStatus();
    }

    // The wrong host answers as well. A wrong choice then shows as a request in the wrong place
    // and not as a network error.
    void answerUsage(const LocalHttpServer::Response& response)
    {
        server.serve("/v2/usage", response);
        deepLPaidHost.serve("/v2/usage", response);
    }
};

// The key is given as typed and as it should be sent, because trimming happens in between.
struct HostCase {
    const char* rule;
    QString typed;
    bool freeHost;
    QByteArray sentKey;
};

// GoogleTest finds this by the argument's namespace and names a failing case by its rule;
// otherwise it would print the raw bytes of the struct.
void PrintTo(const HostCase& c, std::ostream* out)
{
    *out << c.rule;
}

class DeepLHosts : public DeepLKeyTest, public ::testing::WithParamInterface<HostCase>
{
};

TEST_P(DeepLHosts, TheFreeHostIsAskedExactlyForATrimmedKeyEndingInFx)
{
    const HostCase& c = GetParam();
    answerUsage(jsonResponse(200, R"({"character_count":1,"character_limit":500000})"));
    const auto page = openPage();
    page->setDeepLKeyInput(c.typed);

    EXPECT_EQ(test(*page), "✓ Key valid");
    EXPECT_TRUE(page->deepLTestSucceeded());

    LocalHttpServer& asked = c.freeHost ? server : deepLPaidHost;
    LocalHttpServer& other = c.freeHost ? deepLPaidHost : server;
    ASSERT_EQ(asked.requests().size(), 1u);
    // One request in all: the other host is not tried, neither first nor as a second attempt.
    EXPECT_TRUE(other.requests().empty());
    const auto& request = asked.requests().back();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, "/v2/usage");
    EXPECT_EQ(header(request, "Authorization"), "DeepL-Auth-Key " + c.sentKey);
    expectNoLogLineHolds(QString::fromUtf8(c.sentKey));
}

// The ending is compared by case and after trimming. "abc:FX" therefore goes to the paid host
// unchanged, while "abc:fx " loses its space first and goes to the free one.
INSTANTIATE_TEST_SUITE_P(Cases, DeepLHosts,
    ::testing::Values(HostCase {"free-tier key", "abc:fx", true, "abc:fx"},
        HostCase {"capital letters", "abc:FX", false, "abc:FX"},
        HostCase {"trailing space trimmed", "abc:fx ", true, "abc:fx"},
        HostCase {"pasted with a line break", "\tabc-paid\n", false, "abc-paid"}));

// The line is compared as a whole, so the mark, the wording and the status code are all part of
// the case.
struct AnswerCase {
    const char* rule;
    LocalHttpServer::Response response;
    QString line;
};

void PrintTo(const AnswerCase& c, std::ostream* out)
{
    *out << c.rule;
}

class DeepLAnswers : public DeepLKeyTest, public ::testing::WithParamInterface<AnswerCase>
{
};

TEST_P(DeepLAnswers, EachAnswerHasItsLine)
{
    answerUsage(GetParam().response);
    const auto page = openPage();
    // The ending sends these requests to the free host's server.
    page->setDeepLKeyInput("key:fx");

    EXPECT_EQ(test(*page), GetParam().line);
    EXPECT_FALSE(page->deepLTestSucceeded());
}

// The greeting of another protocol where an HTTP status line belongs.
LocalHttpServer::Response notHttp()
{
    LocalHttpServer::Response response;
    response.notHttp = QByteArray("SSH-2.0-OpenSSH\r\n");
    return response;
}

// Both refusals give the same sentence with their own status code, and the message in the body is
// not shown. An answer that is not HTTP reads like a closed connection.
INSTANTIATE_TEST_SUITE_P(Cases, DeepLAnswers,
    ::testing::Values(
        AnswerCase {"refused key", jsonResponse(403, R"({"message":"Forbidden"})"), "✗ Invalid key (HTTP 403)"},
        AnswerCase {"quota used up", jsonResponse(456, "{}"), "✗ Invalid key (HTTP 456)"},
        AnswerCase {"not an HTTP answer", notHttp(), "✗ Network error: Connection closed"},
        AnswerCase {"connection closed", closedConnection(), "✗ Network error: Connection closed"}));

TEST_F(DeepLKeyTest, ARefusedConnectionIsANetworkError)
{
    // The origin is changed before the service is built from it. Service, bundle and page are then
    // made by hand, so that this page uses the unreachable host.
    local.deepLFree = refusingOrigin();
    quillorna::TranslationService unreachable {keys, network, local};
    const quillorna::KeyServices withUnreachable {keys, llm, unreachable, network, local};
    quillorna::AISettingsModel page(withUnreachable, settings);
    // The ending matters here: it selects the free host, the one that refuses.
    page.setDeepLKeyInput("key:fx");

    EXPECT_EQ(test(page), "✗ Network error: Connection refused");
}

TEST_F(DeepLKeyTest, TheTypedKeyIsTestedElseTheStoredOne)
{
    // Neither this key nor the typed one ends in ":fx", so both runs go to the paid host and can
    // be compared there in order.
    keys.plant("com.murmelink.app", "deepl-api-key", "stored-key");
    answerUsage(jsonResponse(200, "{}"));
    const auto page = openPage();
    ASSERT_EQ(page->deepLKeyInput(), "stored-key");

    page->setDeepLKeyInput("typed-key");
    test(*page);
    // A field with nothing but blanks counts as empty, so the stored key is used. The typed key
    // was tested without being saved, or it would be sent again here.
    page->setDeepLKeyInput("  ");
    test(*page);

    ASSERT_EQ(deepLPaidHost.requests().size(), 2u);
    EXPECT_EQ(header(deepLPaidHost.requests()[0], "Authorization"), "DeepL-Auth-Key typed-key");
    EXPECT_EQ(header(deepLPaidHost.requests()[1], "Authorization"), "DeepL-Auth-Key stored-key");
}

TEST_F(DeepLKeyTest, WithNothingToTestTheButtonIsDisabledAndTypingEnablesIt)
{
    const auto page = openPage();
    EXPECT_FALSE(page->canTestDeepLKey());
    // The call itself has to do nothing too, not just the disabled button: no run starts and no
    // line appears.
    page->testDeepLKey();
    EXPECT_FALSE(page->isTestingDeepL());
    EXPECT_FALSE(page->deepLTestStatus());

    page->setDeepLKeyInput("k");
    EXPECT_TRUE(page->canTestDeepLKey());
}

TEST_F(DeepLKeyTest, AKeyWithALineBreakInsideIsRefusedBeforeAnyRequest)
{
    const auto page = openPage();
    // The break is inside the key, so trimming leaves it. The key travels in a header, whose value
    // cannot contain a line break.
    page->setDeepLKeyInput("first\nsecond");

    page->testDeepLKey();

    // No waiting is needed, since the refusal comes before the call returns.
    EXPECT_FALSE(page->isTestingDeepL());
    ASSERT_TRUE(page->deepLTestStatus());
    EXPECT_TRUE(page->deepLTestStatus()->startsWith("The key contains a line break"));
    EXPECT_FALSE(page->deepLTestSucceeded());
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(deepLPaidHost.requests().empty());
}

TEST_F(DeepLKeyTest, TheTestRunsOnceAtATimeAndSavingClearsItsLine)
{
    answerUsage(jsonResponse(200, "{}"));
    // The held answer keeps the run going for as long as the test needs to look at it.
    server.hold("/v2/usage");
    const auto page = openPage();
    page->setDeepLKeyInput("key:fx");

    page->testDeepLKey();
    EXPECT_TRUE(page->isTestingDeepL());
    EXPECT_FALSE(page->canTestDeepLKey());
    // A second call during a run is ignored; the single request counted below proves it.
    page->testDeepLKey();
    ASSERT_TRUE(runEventLoopUntil([&] { return server.heldRequestCount() == 1; }));
    server.release("/v2/usage");
    ASSERT_TRUE(runEventLoopUntil([&] { return !page->isTestingDeepL(); }));
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(page->deepLTestStatus(), "✓ Key valid");

    page->saveDeepLKey();
    testing_support::runEventLoopUntil([] { return platform::backgroundWorkInFlight() == 0; });
    // The line spoke of the key as it was tested, so it goes once a key is saved.
    EXPECT_FALSE(page->deepLTestStatus());
}

TEST_F(DeepLKeyTest, ATestFinishingAfterThePageClosedTouchesNothing)
{
    answerUsage(jsonResponse(200, "{}"));
    server.hold("/v2/usage");
    auto page = openPage();
    page->setDeepLKeyInput("key:fx");
    page->testDeepLKey();
    // The request must have reached the server before the page closes, or there would be no answer
    // left to come in late.
    ASSERT_TRUE(runEventLoopUntil([&] { return server.heldRequestCount() == 1; }));

    // The network manager outlives the page, so the end of the request can still be seen. The spy
    // is in place before the reset, so an end during the reset counts as well.
    QSignalSpy answered(&network, &QNetworkAccessManager::finished);
    page.reset();
    server.release("/v2/usage");
    ASSERT_TRUE(runEventLoopUntil([&] { return answered.count() == 1; }));
    // Lets calls queued by the finished request run. Nothing is compared afterwards: the test is
    // that none of them reaches into the page that is gone.
    QCoreApplication::processEvents();
}

}  // namespace
