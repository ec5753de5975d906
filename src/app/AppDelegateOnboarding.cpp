// The onboarding of the application delegate: who needs the setup window, showing it,
// and what its finish leads to.

#include "app/AppDelegate.h"

#include "app/ExistingUser.h"

#include <QPointer>
#include <QWidget>

namespace quillorna {

bool AppDelegate::isExistingUser()
{
    return quillorna::isExistingUser(m_services.settings, m_services.keys);
}

void AppDelegate::showOnboarding()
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
