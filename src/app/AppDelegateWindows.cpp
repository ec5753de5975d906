// The settings window and the what's-new sheet of the application delegate.

#include "app/AppDelegate.h"

#include "app/WhatsNew.h"
#include "app/WhatsNewSheet.h"
#include "pipeline/DictationManager.h"
#include "platform/Clock.h"
#include "platform/RunningApplication.h"
#include "platform/Workspace.h"
#include "settings/AppSettings.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

namespace quillorna {
namespace {

constexpr platform::Milliseconds whatsNewDelay {300};

}  // namespace

void AppDelegate::openSettings()
{
    if (!m_settingsWindow) {
        // The window belongs to this delegate, which also owns the manager it asks.
        m_settingsWindow = m_services.makeSettingsWindow(ShortcutRegistration {
            [this]() -> std::optional<QString> {
                if (!m_dictationManager) {
                    return std::nullopt;
                }
                return m_dictationManager->shortcutRegistrationError();
            },
            [this](std::uint32_t keyCode, std::uint32_t modifiers) -> std::optional<QString> {
                if (!m_dictationManager) {
                    return std::nullopt;
                }
                return m_dictationManager->tryShortcut(keyCode, modifiers);
            },
        });
        if (!m_settingsWindow) {
            return;
        }
    }
    bringToFront(*m_settingsWindow);

    // Scheduled at most once until it is dismissed: a second opening within the delay
    // must not stack a second sheet over the first.
    if (whatsNewWasSeen(m_services.settings.lastSeenMajorVersion()) || m_whatsNewPending) {
        return;
    }
    m_whatsNewPending = true;
    m_services.clock.schedule(whatsNewDelay, this, [this] { showWhatsNew(); });
}

void AppDelegate::showWhatsNew()
{
    if (!m_settingsWindow || m_whatsNewWindow) {
        return;
    }
    // Finishing onboarding in the meantime records the version too.
    if (whatsNewWasSeen(m_services.settings.lastSeenMajorVersion())) {
        m_whatsNewPending = false;
        return;
    }
    QPointer<QWidget> parentWindow = m_settingsWindow.get();
    auto* sheet = new WhatsNewSheet(m_settingsWindow.get());
    sheet->onDismiss = [weak = QPointer<AppDelegate>(this), parentWindow] {
        if (weak) {
            weak->dismissWhatsNew(parentWindow);
        }
    };
    m_whatsNewWindow = sheet;
    sheet->open();
}

void AppDelegate::dismissWhatsNew(QWidget* parentWindow)
{
    Q_UNUSED(parentWindow)
    m_services.settings.setLastSeenMajorVersion(whatsNewVersion);
    if (m_whatsNewWindow) {
        m_whatsNewWindow->end();
    }
    m_whatsNewWindow = nullptr;
    m_whatsNewPending = false;
}

WhatsNewSheet* AppDelegate::whatsNewWindow() const
{
    return m_whatsNewWindow.data();
}

void AppDelegate::bringToFront(QWidget& window)
{
    window.show();
    window.raise();
    window.activateWindow();
    // Window managers may refuse a program's own request to take the focus when no click
    // of the user preceded it; the request a task bar would make is honoured.
    platform::RunningApplication self;
    self.processIdentifier = QCoreApplication::applicationPid();
    self.bundleIdentifier = m_services.workspace.ownBundleIdentifier();
    self.windowHandle = window.winId();
    m_services.workspace.activate(self);
}

}  // namespace quillorna
