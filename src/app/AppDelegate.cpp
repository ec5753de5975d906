#include "app/AppDelegate.h"

#include "app/StatusItem.h"
#include "app/StatusMenu.h"
#include "app/StatusMenuModel.h"
#include "app/WhatsNewSheet.h"
#include "pipeline/DictationManager.h"
#include "pipeline/LastDictationStore.h"
#include "platform/Clock.h"
#include "platform/DesktopApplication.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/UpdaterController.h"
#include "platform/UserDefaults.h"
#include "settings/AppSettings.h"
#include "settings/ThemeService.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

namespace quillorna {
namespace {

constexpr platform::Milliseconds launchUpdateCheckDelay {1500};

}  // namespace

AppDelegate::AppDelegate(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_whatsNew(m_services.settings, m_services.clock, [this] { return m_settingsWindow.get(); })
    , m_settingsTrouble([this](QWidget& window) { bringToFront(window); })
{
}

AppDelegate::~AppDelegate()
{
    m_services.defaults.setTroubleHandler({});
}

void AppDelegate::applicationDidFinishLaunching()
{
    // 1. Every diagnostic line goes out at once.
    platform::makeStandardOutputLineBuffered();

    // 2. The theme; its first look at the settings is what loads them.
    m_services.theme.start();
    AppSettings& settings = m_services.settings;
    // Trouble with the settings file, met at that load or at any later write, reaches the
    // user; the store may meet it on any thread.
    m_services.defaults.setTroubleHandler(
        [weak = QPointer<AppDelegate>(this)](const platform::StorageTrouble& trouble) {
            platform::postToMain(weak.data(), [weak, trouble] {
                if (weak) {
                    weak->reportSettingsTrouble(trouble);
                }
            });
        });

    // 3. Onboarding: an earlier version's user needs none; a new user gets the setup
    // window once start-up is over.
    bool onboardingQueued = false;
    if (!settings.hasCompletedOnboarding()) {
        if (isExistingUser()) {
            settings.setHasCompletedOnboarding(true);
        } else {
            onboardingQueued = true;
            platform::postToMain(this, [this] { showOnboarding(); });
        }
    }

    // 4. In the task bar, or the tray icon alone.
    m_services.application.setActivationPolicy(
        settings.showInDock() ? platform::ActivationPolicy::Regular : platform::ActivationPolicy::Accessory);

    // 5. The tray icon.
    m_statusItem = m_services.makeStatusItem();
    if (!m_statusItem->setSymbol(statusSymbols::idle)) {
        m_statusItem->showLetterFallback();
    }

    // 6. Its menu.
    buildStatusMenu();
    m_statusItem->show();

    // 7. The updater checks by itself, and this launch counts as never having checked.
    m_services.updater.setAutomaticallyChecksForUpdates(true);
    m_services.updater.resetLastUpdateCheckDate();

    // 8.
    runLaunchUpdateCheck();

    // 9. Linux asks for no microphone permission: the answer is yes, on a later turn as
    // an asynchronous request would give it.
    platform::postToMain(this, [this] { logLaunchMicPermission(true); });

    // 10. The dictation manager, once start-up is over.
    platform::postToMain(this, [this] { createDictationManager(); });
    // Then, on idle turns, what the settings window's first screen needs.
    if (m_services.prepareSettingsWindow) {
        platform::postToMain(this, [this] { m_services.prepareSettingsWindow(this); });
    }

    // 11.
    m_lastDictationConnection
        = connect(&m_services.lastDictation, &LastDictationStore::changed, this, &AppDelegate::refreshMenu);
    // Settings tell before they store: look once they have.
    m_selectedEngineSubscription = m_services.settings.observeSelectedEngine(
        [this](STTEngineType) { platform::postToMain(this, [this] { refreshMenu(); }); });

    standInForMissingTray(onboardingQueued);
}

void AppDelegate::standInForMissingTray(bool onboardingQueued)
{
    if (m_statusItem->isTrayAvailable()) {
        return;
    }
    platform::logLine(QStringLiteral("[Quillorna] No system tray: the settings window stands in for the tray menu"));
    // The onboarding window's finish opens the settings window itself.
    if (!onboardingQueued) {
        platform::postToMain(this, [this] { openSettings(); });
    }
}

bool AppDelegate::applicationShouldHandleReopen()
{
    openSettings();
    return true;
}

void AppDelegate::runLaunchUpdateCheck()
{
    if (m_didRunLaunchUpdateCheck || !m_services.settings.hasCompletedOnboarding()) {
        return;
    }
    m_didRunLaunchUpdateCheck = true;
    platform::UpdaterController& updater = m_services.updater;
    m_services.clock.schedule(launchUpdateCheckDelay, nullptr, [&updater] { updater.checkForUpdatesInBackground(); });
}

void AppDelegate::logLaunchMicPermission(bool granted)
{
    platform::logLine(QStringLiteral("[Murmelink] Mic permission on launch: ")
        + (granted ? QStringLiteral("true") : QStringLiteral("false")));
}

void AppDelegate::createDictationManager()
{
    auto manager = m_services.makeDictationManager();
    manager->onStateChanged = [weak = QPointer<AppDelegate>(this)] {
        if (weak) {
            weak->m_menuNotice.reset();
            weak->refreshMenu();
        }
    };
    m_dictationManager = std::move(manager);
    m_dictationManager->setup();
}

}  // namespace quillorna
