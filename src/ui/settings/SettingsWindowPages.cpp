/*
 * Connects the settings pages to the program's shared services. Registering a factory builds
 * nothing: a page is made when its factory is called. The engine page gets new Deepgram and
 * ElevenLabs key models each time, while the OpenAI key provider and the Parakeet downloads are
 * function statics, made for the first page and used again by later ones.
 */
#include "ui/settings/SettingsWindowPages.h"

#include "engines/ModelManager.h"
#include "engines/ParakeetEngine.h"
#include "engines/ParakeetRealtimeEngine.h"
#include "pipeline/AudioCaptureService.h"
#include "platform/AudioEngine.h"
#include "ui/settings/AboutSettingsView.h"
#include "ui/settings/CloudKeyBlockModel.h"
#include "ui/settings/ConnectionsSettingsView.h"
#include "ui/settings/DictationSettingsView.h"
#include "ui/settings/EngineSettingsView.h"
#include "ui/settings/KeychainProvider.h"
#include "ui/settings/ParakeetDownloads.h"
#include "ui/settings/SettingsPages.h"

namespace quillorna {

QWidget* createEngineSettingsPage(AppSettings& settings)
{
    const KeyServices& services = KeyServices::shared();
    static const KeychainProvider openAIKey(KeychainProvider::Entry::openAISpeech, services);
    // A copy of the shared endpoint: setting the path changes only this URL and keeps its scheme
    // and host.
    QUrl deepgramCheck = services.endpoints.deepgramRest;
    deepgramCheck.setPath(QStringLiteral("/v1/auth/token"));
    QUrl scribeCheck = services.endpoints.elevenLabsRest;
    scribeCheck.setPath(QStringLiteral("/v1/user"));
    // Deepgram expects the word Token and a space before the key in its header; ElevenLabs takes
    // the bare key, hence the empty prefix below.
    auto* deepgram = new CloudKeyBlockModel(KeychainProvider(KeychainProvider::Entry::deepgram, services),
        {deepgramCheck, QByteArrayLiteral("Authorization"), QStringLiteral("Token ")});
    auto* scribe = new CloudKeyBlockModel(KeychainProvider(KeychainProvider::Entry::elevenLabs, services),
        {scribeCheck, QByteArrayLiteral("xi-api-key"), QString()});
    // Beside the model manager for the life of the program: a download outlives the page.
    static auto* parakeet = new ParakeetDownloads(ModelManager::shared(),
        {platform::ParakeetRuntime::shared(), &ParakeetEngine::create, &ParakeetRealtimeEngine::create},
        &ModelManager::shared());
    // The microphones are passed as a function rather than a list, so each call asks the audio
    // system afresh.
    return new EngineSettingsView(settings,
        {[] { return AudioCaptureService::inputDevices(platform::AudioHardware::system()); }, openAIKey, deepgram,
            scribe, ModelManager::shared(), *parakeet});
}

void addSettingsWindowPages(SettingsPages& pages, ShortcutRegistration shortcutRegistration)
{
    // The factory holds its own copy of the registration, as it runs after this function has
    // returned.
    pages.setFactory(SettingsTab::dictation, [shortcutRegistration](AppSettings& settings) {
        return makeDictationSettingsPage(settings, createEngineSettingsPage, shortcutRegistration);
    });
    pages.setFactory(SettingsTab::connections, [](AppSettings&) { return new ConnectionsSettingsView; });
    pages.setFactory(SettingsTab::about, makeAboutSettingsPage);
}

}  // namespace quillorna
