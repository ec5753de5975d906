/*
 * Puts "v" before the program's short version for the sidebar, treating an empty version like a
 * missing one, so both give "v?".
 */
#include "ui/settings/VersionLabel.h"

#include "platform/AppVersion.h"

namespace quillorna {

QString sidebarVersionLabel()
{
    return sidebarVersionLabel(platform::AppVersion::current().shortVersion);
}

QString sidebarVersionLabel(const std::optional<QString>& shortVersion)
{
    const bool known = shortVersion && !shortVersion->isEmpty();
    return QStringLiteral("v") + (known ? *shortVersion : QStringLiteral("?"));
}

}  // namespace quillorna
