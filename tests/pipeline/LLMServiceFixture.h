/*
 * Gives tests a service that can be set up, called and observed without outside access. A test
 * picks provider and model, plants a key if it needs one, scripts the server, then calls
 * process(), which returns once the request has ended.
 */
#pragma once

#include "pipeline/LLMService.h"
#include "platform/scripted/InMemoryKeyStore.h"
#include "platform/scripted/InMemoryUserDefaults.h"
#include "support/LocalHttpServer.h"
#include "support/LogCapture.h"
#include "support/ServiceReplies.h"
#include "support/TaskOutcome.h"

#include <QNetworkAccessManager>

#include <gtest/gtest.h>

namespace testing_support {

// A language-model service whose providers and relay all answer from one local server,
// with in-memory settings and keys.
class LLMServiceFixture : public ::testing::Test
{
protected:
    using Provider = quillorna::LLMProvider;

    void choose(Provider provider, const QString& model)
    {
        service.setProvider(provider);
        // Written after the provider, so this model is the one that stands.
        defaults.setString("llmModel", model);
    }
    void storeKey(Provider provider, const QString& key)
    {
        keys.plant(quillorna::apiKeys::appService(), quillorna::apiKeys::languageModelAccount(rawValue(provider)), key);
    }

    TaskOutcome<QString> process(const QString& text = "hello", const QString& input = "auto",
        const QString& output = "auto", bool skipTranslation = false)
    {
        return runToEnd(service.process(text, input, output, QString(), skipTranslation, {}));
    }

    // The service comes last because it is built from the members above, and it is destroyed
    // before them.
    LogCapture log;
    platform::InMemoryUserDefaults defaults;
    platform::InMemoryKeyStore keys;
    LocalHttpServer server;
    QNetworkAccessManager network;
    quillorna::LLMService service {defaults, keys, network, localEndpoints(listening(server))};
};

}  // namespace testing_support
