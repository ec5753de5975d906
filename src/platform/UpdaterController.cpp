#include "platform/UpdaterController.h"

#include "platform/Log.h"

namespace platform {
UpdaterController& UpdaterController::shared()
{
    static RecordingUpdaterController controller;
    return controller;
}

void RecordingUpdaterController::checkForUpdatesInBackground()
{
    ++backgroundCheckCount;
    betaChannelAtBackgroundChecks.push_back(wantsBetaChannel());
    logLine(QStringLiteral(
        "[Quillorna] Background update check requested (channel: %1); no update service on this platform")
                .arg(wantsBetaChannel() ? QStringLiteral("beta") : QStringLiteral("default")));
}

void RecordingUpdaterController::checkForUpdates()
{
    ++userCheckCount;
    logLine(QStringLiteral("[Quillorna] Update check requested; no update service on this platform"));
}

}  // namespace platform
