#pragma once

#include "platform/BackgroundWork.h"
#include "support/EventLoopWait.h"

#include "pipeline/LLMService.h"
#include "pipeline/TranslationService.h"
#include "platform/DesktopApplication.h"
#include "platform/UpdaterController.h"
#include "platform/scripted/InMemoryKeyStore.h"
#include "platform/scripted/InMemoryUserDefaults.h"
#include "settings/AppSettings.h"
#include "support/LocalHttpServer.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"
#include "support/ServiceReplies.h"
#include "ui/ai-profiles/AISettingsModel.h"
#include "ui/settings/KeychainProvider.h"

#include <QNetworkAccessManager>

#include <gtest/gtest.h>

#include <memory>

namespace testing_support {

// The services of the AI & Language page over in-memory settings and keys, with every
// language-model provider, the relay and DeepL answering from one local server and no
// local Ollama service.
struct AISettingsServices {
    // DeepL's paid host is a server of its own, so a test sees which host was asked.
    static quillorna::ServiceEndpoints endpointsOn(LocalHttpServer& server, LocalHttpServer& deepLPaidHost)
    {
        auto local = localEndpoints(listening(server));
        local.ollama = refusingOrigin();
        local.deepLPaid = listening(deepLPaidHost);
        return local;
    }

    LogCapture log;
    platform::InMemoryUserDefaults defaults;
    platform::InMemoryKeyStore keys;
    LocalHttpServer server;
    LocalHttpServer deepLPaidHost;
    QNetworkAccessManager network;
    quillorna::ServiceEndpoints local = endpointsOn(server, deepLPaidHost);
    quillorna::LLMService llm {defaults, keys, network, local};
    quillorna::TranslationService translation {keys, network, local};
    quillorna::KeyServices keyServices {keys, llm, translation, network, local};
    platform::RecordingUpdaterController updater;
    platform::RecordingDesktopApplication application;
    quillorna::AppSettings settings {defaults, updater, application};
};

// The page's model on those services.
class AISettingsFixture : public ::testing::Test, protected AISettingsServices
{
protected:
    using Provider = quillorna::LLMProvider;

    std::unique_ptr<quillorna::AISettingsModel> openPage()
    {
        auto model = std::make_unique<quillorna::AISettingsModel>(keyServices, settings);
        model->loadStoredKeys();
        settle();
        return model;
    }

    // Lets the keyring answer what was asked of it.
    static void settle()
    {
        testing_support::runEventLoopUntil([] { return platform::backgroundWorkInFlight() == 0; });
    }

    void storeKey(Provider provider, const QString& key)
    {
        keys.plant(quillorna::apiKeys::appService(), quillorna::apiKeys::languageModelAccount(rawValue(provider)), key);
    }
    std::optional<QString> storedKey(Provider provider) const
    {
        return keys.read(
            quillorna::apiKeys::appService(), quillorna::apiKeys::languageModelAccount(rawValue(provider)));
    }

    // No diagnostic line carries the key.
    void expectNoLogLineHolds(const QString& key) const
    {
        for (const QString& line : log.lines()) {
            EXPECT_FALSE(line.contains(key)) << line.toStdString();
        }
    }
};

}  // namespace testing_support
