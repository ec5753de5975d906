// The settings window of the application delegate, with the what's-new sheet and the
// settings-trouble notices over it.

#include "app/AppDelegate.h"

#include "app/StatusItem.h"
#include "app/StatusMenu.h"
#include "app/WindowActivation.h"
#include "pipeline/DictationManager.h"

#include <QMenuBar>
#include <QVBoxLayout>
#include <QWidget>

namespace quillorna {

// Creates the window on the first call and keeps it in m_settingsWindow, so later calls only bring
// the same one forward. When the factory gives no window, nothing is raised or scheduled and the
// next call tries again.
void AppDelegate::openSettings()
{
    if (!m_settingsWindow) {
        // The window belongs to this delegate, which also owns the manager it asks.
        m_settingsWindow = m_services.makeSettingsWindow(ShortcutRegistration {
            [this]() -> std::optional<QString> {
                // Asked at each call, not when the window is made: the window may open before
                // there is a manager, and both callbacks then answer nullopt.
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
        // Inside the creation branch, so a window gets one menu bar however often it is opened.
        if (m_statusItem && !m_statusItem->isTrayAvailable()) {
            giveStandInTheMenu(*m_settingsWindow);
        }
    }
    bringToFront(*m_settingsWindow);
    // After the window is raised, so that the notices end up over it and not behind.
    m_settingsTrouble.raiseOver(*m_settingsWindow);
    m_whatsNew.schedule();
}

void AppDelegate::giveStandInTheMenu(QWidget& window)
{
    if (!m_statusMenu) {
        return;
    }
    // The tray menu itself, in a menu bar: its status line, its items and their keys.
    auto* menuBar = new QMenuBar(&window);
    menuBar->setObjectName(QStringLiteral("standInMenuBar"));
    // A menu bar does not take ownership of a menu added this way: m_statusMenu stays with the
    // delegate.
    menuBar->addMenu(m_statusMenu.get());
    QLayout* layout = window.layout();
    // The bar is placed through the layout, so a window without one gets an empty layout with no
    // margins.
    if (!layout) {
        layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    layout->setMenuBar(menuBar);
}

void AppDelegate::reportSettingsTrouble(const platform::StorageTrouble& trouble)
{
    // The setup window comes first when both are visible; a window that exists but is hidden does
    // not count, and with neither visible the report gets nullptr.
    QWidget* inFront = m_onboardingWindow && m_onboardingWindow->isVisible() ? m_onboardingWindow.get()
        : m_settingsWindow && m_settingsWindow->isVisible()                  ? m_settingsWindow.get()
                                                                             : nullptr;
    m_settingsTrouble.report(trouble, inFront);
}

std::vector<QWidget*> AppDelegate::settingsTroubleNotices() const
{
    return m_settingsTrouble.openNotices();
}

WhatsNewSheet* AppDelegate::whatsNewWindow() const
{
    return m_whatsNew.sheet();
}

void AppDelegate::bringToFront(QWidget& window)
{
    bringWindowToFront(window, m_services.workspace);
}

}  // namespace quillorna
