/*
 * Holds the table of known applications and finds display names for identifiers. The two name
 * lookups are independent: runningApplicationName does not consult the table, so a caller that
 * wants the table's names to win has to look there first, as availableApps does.
 */
#include "ui/ai-profiles/ApplicationNames.h"

#include "platform/InstalledApplications.h"
#include "platform/RunningApplication.h"

#include <algorithm>

namespace quillorna {

const QList<KnownApplication>& knownApplications()
{
    // The second part of WM_CLASS that each one's windows carry on Linux.
    static const QList<KnownApplication> table {
        {QStringLiteral("Slack"), QStringLiteral("Slack")},
        {QStringLiteral("Telegram"), QStringLiteral("TelegramDesktop")},
        {QStringLiteral("Discord"), QStringLiteral("discord")},
        {QStringLiteral("Thunderbird"), QStringLiteral("thunderbird")},
        {QStringLiteral("Firefox"), QStringLiteral("firefox")},
        {QStringLiteral("Chrome"), QStringLiteral("Google-chrome")},
        {QStringLiteral("VS Code"), QStringLiteral("Code")},
    };
    // The table is built on the first call and lives until the program ends, so the reference
    // stays valid for callers.
    return table;
}

std::optional<QString> knownApplicationName(const QString& bundleIdentifier)
{
    const QList<KnownApplication>& table = knownApplications();
    const auto found = std::find_if(table.cbegin(), table.cend(), [&](const KnownApplication& known) {
        return platform::isSameApplication(known.bundleIdentifier, bundleIdentifier);
    });
    return found == table.cend() ? std::nullopt : std::optional<QString>(found->name);
}

QString runningApplicationName(
    const platform::RunningApplication& application, const QList<platform::InstalledApplication>& installed)
{
    const QString identifier = application.bundleIdentifier.value_or(QString());
    if (auto name = platform::installedApplicationName(installed, identifier)) {
        return *name;
    }
    // A reported name that is present but empty counts as missing, so it does not become a blank
    // label.
    if (application.localizedName && !application.localizedName->isEmpty()) {
        return *application.localizedName;
    }
    // Empty when the application has no identifier either; availableApps skips those before
    // asking.
    return identifier;
}

}  // namespace quillorna
