// The onboarding of the application delegate: who needs the setup window, showing it,
// and what its finish leads to.

#include "app/AppDelegate.h"

#include "app/ExistingUser.h"
#include "platform/Log.h"

namespace quillorna {

bool AppDelegate::isExistingUser()
{
    return quillorna::isExistingUser(m_services.settings, m_services.keys);
}

void AppDelegate::showOnboarding()
{
    platform::logLine(QStringLiteral("[Quillorna] The setup window is not part of this build"));
}

void AppDelegate::onboardingDidFinish()
{
    openSettings();
    runLaunchUpdateCheck();
}

}  // namespace quillorna
