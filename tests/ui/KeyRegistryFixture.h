#pragma once

#include "ui/settings/KeychainProvider.h"

#include "pipeline/ApiKeyAccounts.h"
#include "pipeline/LLMService.h"
#include "pipeline/TranslationService.h"
#include "platform/BackgroundWork.h"
#include "platform/scripted/InMemoryKeyStore.h"
#include "platform/scripted/InMemoryUserDefaults.h"
#include "support/EventLoopWait.h"
#include "support/LocalHttpServer.h"
#include "support/LogCapture.h"
#include "support/ServiceReplies.h"
#include "support/TaskOutcome.h"

#include <QNetworkAccessManager>

#include <gtest/gtest.h>

namespace ui_test {

// The key registry over in-memory keys and settings, with every service it tests keys
// against answering from one local server (DeepL's free tier from a second one).
class KeyRegistryFixture : public ::testing::Test
{
protected:
    using Entry = quillorna::KeychainProvider::Entry;
    using TestOutcome = quillorna::KeychainProvider::TestOutcome;

    static quillorna::ServiceEndpoints endpoints(const QUrl& origin, const QUrl& deepLFree)
    {
        quillorna::ServiceEndpoints local = testing_support::localEndpoints(origin);
        local.deepLFree = deepLFree;
        local.deepgramRest = origin;
        local.elevenLabsRest = origin;
        return local;
    }

    quillorna::KeychainProvider provider(Entry entry) const { return quillorna::KeychainProvider(entry, services); }

    TestOutcome test(Entry entry, std::optional<QString> candidate = std::nullopt)
    {
        const auto outcome = testing_support::runToEnd(provider(entry).testKey(std::move(candidate)));
        EXPECT_FALSE(outcome.error) << "a key test never throws";
        return outcome.value.value_or(TestOutcome::failure(QStringLiteral("<threw>")));
    }

    void plant(const QString& account, const QString& key)
    {
        keys.plant(quillorna::apiKeys::appService(), account, key);
    }

    int requestCount() const { return int(server.requests().size() + freeHost.requests().size()); }

    // Runs the event loop until the keyring has answered everything asked of it so far and
    // the answers have reached the main thread.
    static void settle()
    {
        ASSERT_TRUE(testing_support::runEventLoopUntil([] { return platform::backgroundWorkInFlight() == 0; }));
    }

    testing_support::LogCapture log;
    platform::InMemoryUserDefaults defaults;
    platform::InMemoryKeyStore keys;
    testing_support::LocalHttpServer server;
    testing_support::LocalHttpServer freeHost;
    QNetworkAccessManager network;
    quillorna::ServiceEndpoints local {
        endpoints(testing_support::listening(server), testing_support::listening(freeHost))};
    quillorna::LLMService languageModels {defaults, keys, network, local};
    quillorna::TranslationService translation {keys, network, local};
    quillorna::KeyServices services {keys, languageModels, translation, network, local};
};

}  // namespace ui_test
