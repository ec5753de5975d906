#include "app/DictationHost.h"

#include "pipeline/AccessibilityService.h"
#include "pipeline/DictationManager.h"
#include "pipeline/DictationOverlayController.h"
#include "pipeline/DictationStats.h"
#include "pipeline/HotkeyService.h"
#include "pipeline/LastDictationStore.h"
#include "pipeline/ProfileMatcher.h"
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

DictationHost::~DictationHost() = default;

void DictationHost::start()
{
    platform::postToMain(this, [this] { createManager(); });
}

void DictationHost::createManager()
{
    if (m_manager) {
        return;
    }
    AppSettings& settings = AppSettings::shared();
    platform::Clock& clock = platform::Clock::system();
    m_hotkeys = std::make_unique<HotkeyService>(
        settings, platform::GlobalKeyboard::shared(), platform::NotificationCenter::defaultCenter());

    DictationManager::Services services {
        settings,
        AccessibilityService::shared(),
        *m_hotkeys,
        [&settings] { return std::make_unique<ProfileMatcher>(settings, platform::Workspace::shared()); },
        [&clock] { return std::make_unique<DictationOverlayController>(&platform::OverlayPanel::create, clock); },
        m_languageModel,
        m_translator,
        DictationStats::shared(),
        LastDictationStore::shared(),
        clock,
    };
    // No speech engine is part of this build yet; the manager says so when one is chosen.
    m_manager = std::make_unique<DictationManager>(std::move(services), DictationManager::Engines {});
    m_manager->setup();
    emit managerReady();
}

}  // namespace quillorna
