/*
 * Records update requests as counts and log lines; neither kind of check reports an outcome or
 * changes whether checks can run.
 */
#include "platform/UpdaterController.h"

#include "platform/Log.h"

#include <QStringList>

#include <algorithm>

namespace platform {

void RecordingUpdaterController::checkForUpdatesInBackground()
{
    ++backgroundCheckCount;
    channelsAtBackgroundChecks.push_back(allowedChannels());
    QStringList channels = allowedChannels().values();
    // QSet has no defined order; sorting gives equal channel sets the same log text.
    std::sort(channels.begin(), channels.end());
    logLine(QStringLiteral("[Quillorna] Background update check requested (extra channels: %1)")
                .arg(channels.isEmpty() ? QStringLiteral("none") : channels.join(QStringLiteral(", "))));
}

void RecordingUpdaterController::checkForUpdates()
{
    ++userCheckCount;
    logLine(QStringLiteral("[Quillorna] Update check requested"));
}

}  // namespace platform
