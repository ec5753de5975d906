/*
 * Assembles the services the application delegate works with, from process-wide shared objects and
 * from factories for what is made on demand. The tray icon, the dictation manager, the settings
 * window and the setup window are created only when the delegate calls their factory. The manager
 * and the setup window meet in one hotkey service, which is made on first use by whichever comes
 * first. Both service structures are filled by position, so their entries have to follow the order
 * of the members.
 */
#include "app/DesktopAppServices.h"

#include "app/OnboardingWindow.h"
#include "app/SettingsWindow.h"
#include "app/TrayIcon.h"
#include "engines/DeepgramEngine.h"
#include "engines/ElevenLabsScribeRealtimeEngine.h"
#include "engines/OpenAIRealtimeEngine.h"
#include "engines/OpenAITranslateEngine.h"
#include "engines/ParakeetEngine.h"
#include "engines/ParakeetRealtimeEngine.h"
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
#include "platform/DesktopApplication.h"
#include "platform/GlobalKeyboard.h"
#include "platform/KeyboardCapture.h"
#include "platform/NotificationCenter.h"
#include "platform/OverlayPanel.h"
#include "platform/UpdaterController.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "settings/AppSettings.h"
#include "settings/ThemeService.h"
#include "ui/settings/KeychainProvider.h"
#include "ui/settings/SettingsWarmUp.h"

#include <QWidget>

namespace quillorna {
namespace {

// Created on the first call and never deleted, so the reference stays valid through the program's
// shutdown. Everyone who asks about the shortcut here gets this one instance and therefore the
// same registration state.
HotkeyService& desktopHotkeyService()
{
    // The shortcut service follows the hotkey notification for the life of the process,
    // like the one manager it serves.
    static HotkeyService* const hotkeys = new HotkeyService(
        AppSettings::shared(), platform::GlobalKeyboard::shared(), platform::NotificationCenter::defaultCenter());
    return *hotkeys;
}

// A plain function rather than a lambda, handed to the delegate as its manager factory. Each call
// builds a new manager with new engines, while the services around it stay shared.
std::unique_ptr<DictationManager> makeDesktopDictationManager()
{
    AppSettings& settings = AppSettings::shared();
    platform::Clock& clock = platform::Clock::system();
    // The two lambdas run after this function has returned. What they capture are references to
    // the shared settings and the system clock, not to variables of this function, so they do not
    // dangle on its return.
    DictationManager::Services services {
        settings,
        AccessibilityService::shared(),
        desktopHotkeyService(),
        [&settings] { return std::make_unique<ProfileMatcher>(settings, platform::Workspace::shared()); },
        [&clock] { return std::make_unique<DictationOverlayController>(&platform::OverlayPanel::create, clock); },
        LLMService::shared(),
        TranslationService::shared(),
        DictationStats::shared(),
        LastDictationStore::shared(),
        clock,
    };
    // Set by member name, so the order of these lines does not have to follow the structure.
    DictationManager::Engines engines;
    engines.appleSpeech = AppleSpeechEngine::create();
    engines.deepgram = DeepgramEngine::create();
    engines.elevenLabsScribe = ElevenLabsScribeRealtimeEngine::create();
    engines.openAIRealtime = OpenAIRealtimeEngine::create();
    engines.openAITranslate = OpenAITranslateEngine::create();
    engines.whisper = WhisperEngine::create();
    engines.parakeet = ParakeetEngine::create();
    engines.parakeetRealtime = ParakeetRealtimeEngine::create();
    // Services and engines are moved into the manager; neither local may be used after this line.
    return std::make_unique<DictationManager>(std::move(services), std::move(engines));
}

}  // namespace

AppDelegate::Services desktopAppDelegateServices()
{
    // The settings, stores and clock are passed as the shared objects themselves, while the
    // lambdas and function pointers between them put off the work until it is asked for.
    return AppDelegate::Services {
        AppSettings::shared(),
        ThemeService::shared(),
        platform::DesktopApplication::shared(),
        platform::UpdaterController::shared(),
        LastDictationStore::shared(),
        platform::Workspace::shared(),
        platform::Clock::system(),
        [] { return std::make_unique<TrayIcon>(); },
        &makeDesktopDictationManager,
        [](ShortcutRegistration shortcut) { return createSettingsWindow(AppSettings::shared(), std::move(shortcut)); },
        [](const QString& text) { return AccessibilityService::shared().insertTextIntoFrontmost(text); },
        [](std::function<void()> onDone) {
            // The finish callback is moved into the window, which calls back to whoever asked for
            // the setup.
            return std::make_unique<OnboardingWindow>(
                OnboardingWindow::Services {AppSettings::shared(), KeyServices::shared(),
                    platform::NotificationCenter::defaultCenter(), platform::KeyboardCapture::shared(),
                    // The setup may come before the manager registers the shortcut; the
                    // service answers all the same.
                    ShortcutRegistration {[] { return desktopHotkeyService().registrationError(); },
                        [](std::uint32_t keyCode, std::uint32_t modifiers) {
                            // The service is looked up at each call, so making the window does not
                            // create it; a shortcut tried here reaches the same service the
                            // manager uses.
                            return desktopHotkeyService().tryShortcut(keyCode, modifiers);
                        }}},
                std::move(onDone));
        },
        KeyServices::shared(),
        platform::UserDefaults::standard(),
        &warmUpSettingsWindow,
    };
}

}  // namespace quillorna
