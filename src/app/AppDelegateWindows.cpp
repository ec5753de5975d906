// The settings window and the what's-new sheet of the application delegate.

#include "app/AppDelegate.h"

#include "app/SettingsTroubleNotice.h"
#include "app/StatusItem.h"
#include "app/StatusMenu.h"
#include "app/WhatsNew.h"
#include "app/WhatsNewSheet.h"
#include "pipeline/DictationManager.h"
#include "platform/Clock.h"
#include "platform/RunningApplication.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "settings/AppSettings.h"

#include <QCoreApplication>
#include <QMenuBar>
#include <QVBoxLayout>

#include <QPointer>
#include <QWidget>
#include <algorithm>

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
        if (m_statusItem && !m_statusItem->isTrayAvailable()) {
            giveStandInTheMenu(*m_settingsWindow);
        }
    }
    bringToFront(*m_settingsWindow);
    raiseSettingsTroubleNotices(*m_settingsWindow);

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

void AppDelegate::giveStandInTheMenu(QWidget& window)
{
    if (!m_statusMenu) {
        return;
    }
    // The tray menu itself, in a menu bar: its status line, its items and their keys.
    auto* menuBar = new QMenuBar(&window);
    menuBar->setObjectName(QStringLiteral("standInMenuBar"));
    menuBar->addMenu(m_statusMenu.get());
    QLayout* layout = window.layout();
    if (!layout) {
        layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    layout->setMenuBar(menuBar);
}

void AppDelegate::reportSettingsTrouble(const platform::StorageTrouble& trouble)
{
    const int kind = static_cast<int>(trouble.kind);
    if (std::find(m_reportedTroubleKinds.begin(), m_reportedTroubleKinds.end(), kind) != m_reportedTroubleKinds.end()) {
        return;
    }
    m_reportedTroubleKinds.push_back(kind);
    auto* notice = new SettingsTroubleNotice(trouble);
    notice->setAttribute(Qt::WA_DeleteOnClose);
    m_settingsTroubleNotices.push_back(notice);
    QWidget* inFront = m_onboardingWindow && m_onboardingWindow->isVisible() ? m_onboardingWindow.get()
        : m_settingsWindow && m_settingsWindow->isVisible()                  ? m_settingsWindow.get()
                                                                             : nullptr;
    if (inFront) {
        raiseSettingsTroubleNotices(*inFront);
    } else {
        bringToFront(*notice);
    }
}

std::vector<QWidget*> AppDelegate::settingsTroubleNotices() const
{
    std::vector<QWidget*> notices;
    for (const QPointer<QWidget>& notice : m_settingsTroubleNotices) {
        if (notice) {
            notices.push_back(notice.data());
        }
    }
    return notices;
}

void AppDelegate::raiseSettingsTroubleNotices(QWidget& window)
{
    for (const QPointer<QWidget>& notice : m_settingsTroubleNotices) {
        if (!notice || notice->parentWidget() == &window) {
            continue;
        }
        // A window manager keeps a dialog above the window it belongs to; shown on its own
        // it may end up behind a window that maps after it.
        notice->setParent(&window, notice->windowFlags());
        bringToFront(*notice);
    }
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
