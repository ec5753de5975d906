// The tray menu of the application delegate: building it, keeping it current, and its
// actions.

#include "app/AppDelegate.h"

#include "app/LastDictationAlert.h"
#include "app/StatusItem.h"
#include "app/StatusMenu.h"
#include "app/StatusMenuModel.h"
#include "pipeline/DictationCollaborators.h"
#include "pipeline/DictationManager.h"
#include "pipeline/EngineChoice.h"
#include "pipeline/LastDictationStore.h"
#include "platform/UpdaterController.h"
#include "settings/AppSettings.h"

#include <QCoreApplication>

namespace quillorna {

// Needs m_statusItem to exist, because the item is handed the menu here without a check. The
// delegate keeps ownership and the item gets a plain pointer.
void AppDelegate::buildStatusMenu()
{
    m_statusMenu = std::make_unique<StatusMenu>();
    // Its title shows only where the menu stands in a menu bar.
    m_statusMenu->setTitle(QStringLiteral("Quillorna"));
    connect(m_statusMenu.get(), &StatusMenu::toggleDictationRequested, this, &AppDelegate::toggleDictation);
    connect(m_statusMenu.get(), &StatusMenu::pasteLastDictationRequested, this, &AppDelegate::pasteLastDictation);
    connect(m_statusMenu.get(), &StatusMenu::copyLastDictationRequested, this, &AppDelegate::copyLastDictation);
    connect(m_statusMenu.get(), &StatusMenu::showLastDictationRequested, this, &AppDelegate::showLastDictation);
    platform::UpdaterController& updater = m_services.updater;
    // The updater is captured by reference and must outlive the connection, which ends with the
    // delegate or the menu.
    connect(m_statusMenu.get(), &StatusMenu::checkForUpdatesRequested, this, [&updater] { updater.checkForUpdates(); });
    connect(m_statusMenu.get(), &StatusMenu::openSettingsRequested, this, &AppDelegate::openSettings);
    connect(m_statusMenu.get(), &StatusMenu::quitRequested, this, [] { QCoreApplication::quit(); });
    m_statusItem->setMenu(m_statusMenu.get());
    // A shortcut changed in the settings window registers without a word to the menu.
    connect(m_statusMenu.get(), &QMenu::aboutToShow, this, &AppDelegate::refreshMenu);
}

// Rebuilds the whole menu state from current values instead of patching it, so it can be called at
// any time and repeatedly. Before the dictation manager exists, the fields that depend on it keep
// their defaults.
void AppDelegate::refreshMenu()
{
    if (!m_statusMenu) {
        return;
    }
    StatusMenuInput input;
    input.lastDictationAvailable = m_services.lastDictation.hasContent();
    input.notice = m_menuNotice;
    if (DictationManager* manager = m_dictationManager.get()) {
        input.hasManager = true;
        input.statusText = manager->statusText();
        input.isDictating = manager->isDictating();
        const std::optional<Profile> profile = manager->profileMatcher().activeProfile();
        if (profile) {
            input.profileName = profile->name;
            input.profileOutputLanguageCode = profile->outputLanguageCode;
        }
        // Looks at the engine chosen from the active profile and the selected setting together, so
        // a profile can make the warning name an engine other than the selected one.
        const STTEngineType next = effectiveEngineType(profile, m_services.settings.selectedEngine());
        // The manager may return no engine for this type; then no warning is set.
        if (const STTEngineProtocol* engine = manager->engine(next);
            engine && engine->transcriptionUnavailableReason()) {
            input.engineThatCannotTranscribe = displayName(next);
        }
        input.shortcutNotRegistered = manager->shortcutRegistrationError().has_value();
        input.registeredShortcut = manager->registeredShortcut();
    }
    const StatusMenuState state = describeStatusMenu(input);
    m_statusMenu->apply(state);
    if (m_statusItem) {
        // A symbol without an image leaves the icon as it is.
        m_statusItem->setSymbol(state.iconSymbol);
    }
}

void AppDelegate::toggleDictation()
{
    // Cleared before the refresh, which copies the notice into the menu, so an old paste failure
    // does not stay after the user acts.
    m_menuNotice.reset();
    if (m_dictationManager) {
        m_dictationManager->toggleDictation();
    }
    refreshMenu();
}

// The insertion has three results: no value means there was no window and the dictation is marked
// failed, true means the text was left on the clipboard, false means it was delivered. Without a
// stored text, or with an empty one, nothing changes.
void AppDelegate::pasteLastDictation()
{
    LastDictationStore& store = m_services.lastDictation;
    const std::optional<QString> text = store.lastTranscribed();
    if (!text || text->isEmpty()) {
        return;
    }
    const std::optional<bool> leftOnClipboard = m_services.insertTextIntoFrontmost(*text);
    if (!leftOnClipboard) {
        // Set before refreshMenu(), which reads it. It is a member, so later refreshes show it
        // again until something resets it.
        m_menuNotice = QStringLiteral("No window to paste into");
        store.updateStatus(DeliveryStatus::failed);
        refreshMenu();
        return;
    }
    // No refresh is requested here; the menu drops the old notice at its next refresh, at the
    // latest when it is about to open.
    m_menuNotice.reset();
    store.updateStatus(*leftOnClipboard ? DeliveryStatus::copiedToClipboard : DeliveryStatus::delivered);
}

void AppDelegate::copyLastDictation()
{
    m_services.lastDictation.copyToClipboard();
}

void AppDelegate::showLastDictation()
{
    const std::optional<QString> text = m_services.lastDictation.lastTranscribed();
    if (!text || text->isEmpty()) {
        return;
    }
    LastDictationAlert alert(*text);
    // Must come before exec(), which returns only once the alert is closed. The alert lives on the
    // stack, so the user's choice can still be read afterwards.
    bringToFront(alert);
    alert.exec();
    if (alert.copyWasChosen()) {
        m_services.lastDictation.copyToClipboard();
    }
}

}  // namespace quillorna
