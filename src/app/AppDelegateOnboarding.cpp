// The onboarding of the application delegate. The setup wizard is not part of this build
// yet: nobody counts as an existing user, the window is not shown, and its finish only
// does what the rest of the program expects of it.

#include "app/AppDelegate.h"

#include "platform/Log.h"

namespace quillorna {

bool AppDelegate::isExistingUser()
{
    return false;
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
