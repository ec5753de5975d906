#pragma once

#include "engines/CloudEngineKey.h"
#include "engines/ModelFolders.h"
#include "engines/ModelManager.h"
#include "engines/ParakeetEngine.h"
#include "engines/ParakeetRealtimeEngine.h"
#include "pipeline/AudioCaptureService.h"
#include "pipeline/LLMService.h"
#include "pipeline/TranslationService.h"
#include "platform/BackgroundWork.h"
#include "platform/WhisperRuntime.h"
#include "platform/scripted/FakeClock.h"
#include "platform/scripted/InMemoryKeyStore.h"
#include "platform/scripted/ScriptedAudioHardware.h"
#include "platform/scripted/ScriptedParakeetRuntime.h"
#include "platform/scripted/ScriptedWhisperRuntime.h"
#include "ui/settings/CloudKeyBlockModel.h"
#include "ui/settings/EngineSettingsView.h"
#include "ui/settings/KeychainProvider.h"
#include "ui/settings/ParakeetDownloads.h"

#include "support/EventLoopWait.h"
#include "support/LocalHttpServer.h"
#include "ui/UiFixture.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include <functional>

namespace ui_test {

// A complete Whisper model folder whose one (sparse) file has `size` bytes.
inline bool plantModelFolder(const QString& folder, qint64 size)
{
    QDir().mkpath(folder + QLatin1Char('/') + platform::WhisperRuntime::presenceComponent());
    QFile file(folder + QStringLiteral("/weights.bin"));
    return file.open(QIODevice::WriteOnly) && file.resize(size);
}

inline const QList<quillorna::AudioInputDevice> microphones {
    {1, QStringLiteral("alsa_input.usb-headset"), QStringLiteral("USB Headset")},
    {2, QStringLiteral("alsa_input.builtin"), QStringLiteral("Built-in Microphone")},
};

// The engine page on in-memory keys and settings, a local server for key checks, scripted
// Whisper and Parakeet runtimes on a scratch folder, and a fake clock.
class EngineSettingsPageFixture : public UiFixture
{
protected:
    EngineSettingsPageFixture() { EXPECT_TRUE(server.listen()); }
    // Keys are read off the main thread: no reading may outlive the key store.
    ~EngineSettingsPageFixture() override { keyringAnswered(); }

    // Runs the event loop until every key reading under way has reached the main thread.
    static bool keyringAnswered() { return backgroundWorkAnswered(); }
    // Runs the event loop until every microphone listing under way has reached the main thread.
    static bool devicesListed() { return backgroundWorkAnswered(); }
    static bool backgroundWorkAnswered()
    {
        return testing_support::runEventLoopUntil([] { return platform::backgroundWorkInFlight() == 0; });
    }

    // Runs the event loop until the sections below the page's first screen are built and
    // filled with what the disk holds.
    static bool lowerSectionsShown(const quillorna::EngineSettingsView& page)
    {
        if (!testing_support::runEventLoopUntil([&] { return page.lowerSectionsShown(); })) {
            return false;
        }
        // Laid out in the scroll area, as the next turn does.
        QCoreApplication::processEvents();
        return true;
    }
    // Runs the turn in which the page redraws after a change, and the event loop until the
    // look at the model folders that the redraw starts has answered.
    static bool redrawn()
    {
        QCoreApplication::processEvents();
        return backgroundWorkAnswered();
    }

    // Reads the block's stored key anew, as showing the page does, and waits for it.
    static bool reloadKey(quillorna::CloudKeyBlockModel& model)
    {
        model.reload();
        return keyringAnswered();
    }

    quillorna::KeyServices services() { return {keys, *llm, *translation, network, endpoints()}; }

    quillorna::ServiceEndpoints endpoints() const
    {
        quillorna::ServiceEndpoints points = quillorna::ServiceEndpoints::standard();
        points.openAI = points.deepgramRest = points.elevenLabsRest = server.baseUrl();
        return points;
    }

    quillorna::CloudKeyBlockModel* deepgramModel()
    {
        QUrl check = server.baseUrl();
        check.setPath(QStringLiteral("/v1/auth/token"));
        return new quillorna::CloudKeyBlockModel({quillorna::KeychainProvider::Entry::deepgram, keyServices},
            {check, QByteArrayLiteral("Authorization"), QStringLiteral("Token ")});
    }

    quillorna::CloudKeyBlockModel* scribeModel()
    {
        QUrl check = server.baseUrl();
        check.setPath(QStringLiteral("/v1/user"));
        return new quillorna::CloudKeyBlockModel({quillorna::KeychainProvider::Entry::elevenLabs, keyServices},
            {check, QByteArrayLiteral("xi-api-key"), QString()});
    }

    // The page, shown whole; its Parakeet downloads are the fixture's unless a test brings
    // its own.
    std::unique_ptr<quillorna::EngineSettingsView> makePage(quillorna::ParakeetDownloads* parakeet = nullptr)
    {
        auto page = showPage(parakeet);
        EXPECT_TRUE(lowerSectionsShown(*page));
        return page;
    }
    // The page just after it was shown, before the event loop has had a turn.
    std::unique_ptr<quillorna::EngineSettingsView> showPage(quillorna::ParakeetDownloads* parakeet = nullptr)
    {
        auto page = std::make_unique<quillorna::EngineSettingsView>(*settings,
            quillorna::EngineSettingsView::Services {listDevices, openAIKey, deepgramModel(), scribeModel(), models,
                parakeet ? *parakeet : parakeetDownloads});
        page->resize(700, 600);
        page->show();
        return page;
    }

    // Runs the event loop until the block's test is over.
    static bool testFinished(const quillorna::CloudKeyBlockModel& model)
    {
        return testing_support::runEventLoopUntil([&] { return !model.isTesting(); }, std::chrono::seconds(20));
    }

    // Engines for the page's Parakeet downloads on `runtime`.
    quillorna::ParakeetDownloads::Engines parakeetEngines(platform::ParakeetRuntime& runtime)
    {
        return {runtime,
            [this, &runtime] {
                return std::make_unique<quillorna::ParakeetEngine>(capture, *settings, runtime, clock);
            },
            [this, &runtime] {
                return std::make_unique<quillorna::ParakeetRealtimeEngine>(capture, *settings, runtime, clock);
            }};
    }

    testing_support::LocalHttpServer server;
    platform::InMemoryKeyStore keys;
    QNetworkAccessManager network;
    std::unique_ptr<quillorna::LLMService> llm
        = std::make_unique<quillorna::LLMService>(defaults, keys, network, endpoints());
    std::unique_ptr<quillorna::TranslationService> translation
        = std::make_unique<quillorna::TranslationService>(keys, network, endpoints());
    quillorna::KeyServices keyServices = services();
    quillorna::KeychainProvider openAIKey {quillorna::KeychainProvider::Entry::openAISpeech, keyServices};
    QList<quillorna::AudioInputDevice> devices = microphones;
    // How the page lists microphones (off the main thread): `devices` unless a test lists otherwise.
    std::function<QList<quillorna::AudioInputDevice>()> listDevices = [this] { return devices; };
    QTemporaryDir modelRoot;
    platform::ScriptedWhisperRuntime whisper {modelRoot.path()};
    platform::FakeClock clock;
    // When set, a Whisper delete is refused with this reason, as a file system that says no.
    std::optional<QString> removalRefusal;
    quillorna::ModelManager models {whisper, clock, [this](const QString& folder) {
                                        return removalRefusal ? removalRefusal : quillorna::removeModelFolder(folder);
                                    }};
    platform::ScriptedAudioHardware hardware;
    quillorna::AudioCaptureService capture {hardware, *settings, clock};
    platform::ScriptedParakeetRuntime parakeet {modelRoot.path() + QStringLiteral("/parakeet")};
    quillorna::ParakeetDownloads parakeetDownloads {models, parakeetEngines(parakeet)};
};

}  // namespace ui_test
