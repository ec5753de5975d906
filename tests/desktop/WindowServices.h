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
#include <QUuid>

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

    // "Work chats", which applies in a chat program (with one person when `contact` is
    // given); the caller shapes it further before adding it.
    static quillorna::Profile workChats(const QString& contact = QString())
    {
        quillorna::Profile work;
        work.id = QUuid::createUuid();
        work.name = QStringLiteral("Work chats");
        work.detectionRules = {{QUuid::createUuid(), QStringLiteral("org.example.chat"), contact}};
        return work;
    }

    // Stores the profile after the others; answers its id.
    QUuid addProfile(const quillorna::Profile& profile)
    {
        QList<quillorna::Profile> profiles = settings.profiles();
        profiles.append(profile);
        settings.setProfiles(profiles);
        return profile.id;
    }
};

}  // namespace testing_support
