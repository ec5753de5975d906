/*
 * Builds the dictation manager with its services and engines one turn of the main loop after
 * start() and announces it by managerReady(). Until then manager() gives null, so users wait for
 * the signal or check the pointer. The hotkey service belongs to this object, while the other
 * services passed in by reference are shared ones.
 */
#include "app/DictationHost.h"

#include "engines/DeepgramEngine.h"
#include "engines/ElevenLabsScribeRealtimeEngine.h"
#include "engines/ParakeetEngine.h"
#include "engines/WhisperEngine.h"
#include "pipeline/AccessibilityService.h"
#include "pipeline/AppleSpeechEngine.h"
#include "pipeline/DictationManager.h"
#include "pipeline/DictationOverlayController.h"
#include "pipeline/DictationStats.h"
#include "pipeline/HotkeyService.h"
#include "pipeline/LLMService.h"
#include "pipeline/LastDictationStore.h"
#include "pipeline/ProfileMatcher.h"
#include "pipeline/TranslationService.h"
#include "platform/Clock.h"
#include "platform/GlobalKeyboard.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "platform/OverlayPanel.h"
#include "platform/Workspace.h"
#include "settings/AppSettings.h"

namespace quillorna {

DictationHost::DictationHost(QObject* parent)
    : QObject(parent)
{
}

// Defined here because the header only declares the two owned types, and unique_ptr needs them
// complete to delete them. The manager is the later member and so goes first, while the hotkey
// service it was given still exists.
DictationHost::~DictationHost() = default;

void DictationHost::start()
{
    // Returns before the manager exists: a caller cannot use manager() right after start().
    platform::postToMain(this, [this] { createManager(); });
}

void DictationHost::createManager()
{
    // A second start() posts a second call, which ends here: the first manager stays and
    // managerReady() is not emitted again.
    if (m_manager) {
        return;
    }
    AppSettings& settings = AppSettings::shared();
    platform::Clock& clock = platform::Clock::system();
    // Made before the services below, which take it by dereferencing the pointer.
    m_hotkeys = std::make_unique<HotkeyService>(
        settings, platform::GlobalKeyboard::shared(), platform::NotificationCenter::defaultCenter());

    DictationManager::Services services {
        settings,
        AccessibilityService::shared(),
        *m_hotkeys,
        [&settings] { return std::make_unique<ProfileMatcher>(settings, platform::Workspace::shared()); },
        [&clock] { return std::make_unique<DictationOverlayController>(&platform::OverlayPanel::create, clock); },
        LLMService::shared(),
        TranslationService::shared(),
        DictationStats::shared(),
        LastDictationStore::shared(),
        clock,
    };
    DictationManager::Engines engines;
    engines.appleSpeech = AppleSpeechEngine::create();
    engines.deepgram = DeepgramEngine::create();
    engines.elevenLabsScribe = ElevenLabsScribeRealtimeEngine::create();
    engines.whisper = WhisperEngine::create();
    engines.parakeet = ParakeetEngine::create();
    m_manager = std::make_unique<DictationManager>(std::move(services), std::move(engines));
    // Setup comes before the signal, so that whoever answers managerReady() finds a manager
    // already set up.
    m_manager->setup();
    emit managerReady();
}

}  // namespace quillorna
