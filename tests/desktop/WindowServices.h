#pragma once

#include "pipeline/LLMService.h"
#include "pipeline/TranslationService.h"
#include "platform/DesktopApplication.h"
#include "platform/NotificationCenter.h"
#include "platform/UpdaterController.h"
#include "platform/scripted/InMemoryKeyStore.h"
#include "platform/scripted/InMemoryUserDefaults.h"
#include "settings/AppSettings.h"
#include "support/LocalHttpServer.h"
#include "support/ServiceReplies.h"
#include "ui/settings/KeychainProvider.h"

#include <QNetworkAccessManager>

namespace testing_support {

// What the settings and setup windows are built on, with every service reached on a local
// stand-in server (Deepgram's key test among them).
struct WindowServices {
    platform::InMemoryUserDefaults defaults;
    platform::RecordingUpdaterController updater;
    platform::RecordingDesktopApplication application;
    quillorna::AppSettings settings {defaults, updater, application};
    platform::InMemoryKeyStore keys;
    LocalHttpServer server;
    QNetworkAccessManager network;
    quillorna::ServiceEndpoints endpoints = [this] {
        quillorna::ServiceEndpoints local = localEndpoints(listening(server));
        local.deepgramRest = local.deepLPaid;
        return local;
    }();
    quillorna::LLMService languageModels {defaults, keys, network, endpoints};
    quillorna::TranslationService translation {keys, network, endpoints};
    quillorna::KeyServices services {keys, languageModels, translation, network, endpoints};
    platform::NotificationCenter notifications;
};

}  // namespace testing_support
