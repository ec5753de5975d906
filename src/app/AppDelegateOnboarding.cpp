// The onboarding of the application delegate: who needs the setup window, showing it,
// and what its finish leads to.

#include "app/AppDelegate.h"

#include "app/ExistingUser.h"
#include "app/StatusItem.h"
#include "settings/AppSettings.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

namespace quillorna {

bool AppDelegate::isExistingUser()
{
    return settingsShowEarlierUse(m_services.settings);
}

void AppDelegate::showOnboarding()
{
    // A keyring may take long to answer, or wait for the user to unlock it: its keys are
    // read off the main thread, and only a user without any of them gets the window.
    QCoro::connect(keyringShowsEarlierUse(m_services.keys), this, [this](bool earlierKeys) {
        if (earlierKeys) {
            skipOnboardingForEarlierUser();
        } else {
            presentOnboardingWindow();
        }
    });
}

void AppDelegate::skipOnboardingForEarlierUser()
{
    m_services.settings.setHasCompletedOnboarding(true);
    runLaunchUpdateCheck();
    // Start-up left the stand-in for a missing tray to the setup window.
    if (m_statusItem && !m_statusItem->isTrayAvailable()) {
        openSettings();
    }
}

void AppDelegate::presentOnboardingWindow()
{
    auto window = m_services.makeOnboardingWindow([weak = QPointer<AppDelegate>(this)] {
        if (weak) {
            weak->onboardingDidFinish();
        }
    });
    if (!window) {
        return;
    }
    // An earlier window may be running the very code that asked for this one.
    if (m_onboardingWindow) {
        m_onboardingWindow->close();
        m_onboardingWindow.release()->deleteLater();
    }
    m_onboardingWindow = std::move(window);
    bringToFront(*m_onboardingWindow);
    m_settingsTrouble.raiseOver(*m_onboardingWindow);
}

void AppDelegate::onboardingDidFinish()
{
    // The finish comes from one of the window's own buttons: the window goes once that
    // click is over.
    if (m_onboardingWindow) {
        m_onboardingWindow->close();
        m_onboardingWindow.release()->deleteLater();
    }
    openSettings();
    runLaunchUpdateCheck();
}

}  // namespace quillorna
