#pragma once

#include "platform/AppVersion.h"

#include <QString>

#include <optional>

namespace quillorna {

// The what's-new version this build announces: the version it reports. The user has seen
// the sheet once the settings hold exactly this string.
inline const QString whatsNewVersion = platform::AppVersion::current().shortVersion.value_or(QString());

// Any other stored version, older or newer, and none at all, still shows the sheet.
inline bool whatsNewWasSeen(const std::optional<QString>& lastSeenMajorVersion)
{
    return lastSeenMajorVersion == whatsNewVersion;
}

}  // namespace quillorna
