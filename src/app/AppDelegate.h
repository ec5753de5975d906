#pragma once

#include "app/SettingsTroubleReporter.h"
#include "app/WhatsNewPresenter.h"
#include "pipeline/ShortcutRegistration.h"
#include "platform/Published.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace platform {
class Clock;
class DesktopApplication;
class UpdaterController;
class UserDefaults;
class Workspace;
struct StorageTrouble;
}  // namespace platform

namespace quillorna {

class AppSettings;
class DictationManager;
struct KeyServices;
class LastDictationStore;
class StatusItem;
class StatusMenu;
class ThemeService;
class WhatsNewSheet;

// The running program outside the settings pages: the start-up order, the tray icon and
// its menu, the settings window with its what's-new sheet, the one dictation manager and
// the launch-time update check. Lives until the process ends; everything it hands to
// other code holds it weakly.
class AppDelegate : public QObject
{
    Q_OBJECT

public:
    struct Services {
        AppSettings& settings;
        ThemeService& theme;
        platform::DesktopApplication& application;
        platform::UpdaterController& updater;
        LastDictationStore& lastDictation;
        platform::Workspace& workspace;
        platform::Clock& clock;
        std::function<std::unique_ptr<StatusItem>()> makeStatusItem;
        // The one dictation manager, not set up yet.
        std::function<std::unique_ptr<DictationManager>()> makeDictationManager;
        // The settings window, not shown yet; its Dictation page asks the manager's shortcut
        // service why the dictation shortcut could not be registered, and whether a
        // recorded one can be.
        std::function<std::unique_ptr<QWidget>(ShortcutRegistration shortcut)> makeSettingsWindow;
        // Pastes into the application in front, or into the last other one while this
        // program is in front; true when the text could only be left on the clipboard,
        // nothing when there was no window to paste into.
        std::function<std::optional<bool>(const QString&)> insertTextIntoFrontmost;
        // The setup window, not shown yet; `onDone` runs when the user finishes it.
        std::function<std::unique_ptr<QWidget>(std::function<void()> onDone)> makeOnboardingWindow;
        // Where the keys of an earlier version are looked for.
        const KeyServices& keys;
        // The store behind the settings, whose trouble with its file the user is told of.
        platform::UserDefaults& defaults;
        // Loads, on idle turns while `context` lives, what the settings window's first
        // screen needs, so that it opens without a long pause; may be empty.
        std::function<void(QObject* context)> prepareSettingsWindow;
    };

    explicit AppDelegate(Services services, QObject* parent = nullptr);
    ~AppDelegate() override;

    // The start-up sequence; the onboarding window and the dictation manager follow on
    // later turns of the main loop, in that order.
    void applicationDidFinishLaunching();
    // Another launch of the program while this one runs: the settings window comes up.
    bool applicationShouldHandleReopen();

    void runLaunchUpdateCheck();
    void createDictationManager();
    void logLaunchMicPermission(bool granted);

    // Tray menu.
    void refreshMenu();
    void toggleDictation();
    void pasteLastDictation();
    void copyLastDictation();
    void showLastDictation();

    // Settings window and what's new.
    void openSettings();
    // Tells the user, in a window of its own over the window in front and once per kind in
    // this process, that the settings file was set aside or that changes cannot be saved.
    void reportSettingsTrouble(const platform::StorageTrouble& trouble);
    // The notices not closed yet.
    std::vector<QWidget*> settingsTroubleNotices() const;

    // Onboarding.
    void onboardingDidFinish();

    DictationManager* dictationManager() const { return m_dictationManager.get(); }
    StatusItem* statusItem() const { return m_statusItem.get(); }
    StatusMenu* statusMenu() const { return m_statusMenu.get(); }
    QWidget* settingsWindow() const { return m_settingsWindow.get(); }
    QWidget* onboardingWindow() const { return m_onboardingWindow.get(); }
    WhatsNewSheet* whatsNewWindow() const;
    bool didRunLaunchUpdateCheck() const { return m_didRunLaunchUpdateCheck; }

protected:
    // Whether settings left by an earlier version show that this user needs no setup.
    virtual bool isExistingUser();
    // Shows the setup window for a new user, unless the keyring holds keys of an earlier
    // version: that user is marked as set up instead.
    virtual void showOnboarding();

private:
    void buildStatusMenu();
    // Without a tray the settings window stands in for the menu, once start-up is over.
    void standInForMissingTray(bool onboardingQueued);
    // The stand-in gets the tray menu as its menu bar: Start/Stop, the last dictation,
    // the update check and Quit stay within reach.
    void giveStandInTheMenu(QWidget& window);
    void bringToFront(QWidget& window);
    void skipOnboardingForEarlierUser();
    void presentOnboardingWindow();

    Services m_services;
    // The menu outlives the tray icon that shows it.
    std::unique_ptr<StatusMenu> m_statusMenu;
    std::unique_ptr<StatusItem> m_statusItem;
    std::unique_ptr<QWidget> m_settingsWindow;
    // From the moment the setup window is shown until it is finished; closing it only
    // hides it, for the rest of the process.
    std::unique_ptr<QWidget> m_onboardingWindow;
    std::unique_ptr<DictationManager> m_dictationManager;
    QMetaObject::Connection m_lastDictationConnection;
    // The menu's status names an idle engine that cannot transcribe.
    platform::Subscription m_selectedEngineSubscription;
    WhatsNewPresenter m_whatsNew;
    // Shown in the menu's status line until the dictation state next changes.
    std::optional<QString> m_menuNotice;
    SettingsTroubleReporter m_settingsTrouble;
    bool m_didRunLaunchUpdateCheck = false;
};

}  // namespace quillorna
