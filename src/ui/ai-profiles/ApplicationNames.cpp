#include "ui/ai-profiles/ApplicationNames.h"

#include "platform/InstalledApplications.h"
#include "platform/RunningApplication.h"

#include <algorithm>

namespace quillorna {

const QList<KnownApplication>& knownApplications()
{
    static const QList<KnownApplication> table {
        {QStringLiteral("Microsoft Teams"), QStringLiteral("com.microsoft.teams2")},
        {QStringLiteral("iMessage"), QStringLiteral("com.apple.MobileSMS")},
        {QStringLiteral("Slack"), QStringLiteral("com.tinyspeck.slackmacgap")},
        {QStringLiteral("Telegram"), QStringLiteral("ru.keepcoder.Telegram")},
        {QStringLiteral("WhatsApp"), QStringLiteral("net.whatsapp.WhatsApp")},
        {QStringLiteral("Discord"), QStringLiteral("com.hnc.Discord")},
        {QStringLiteral("Mail"), QStringLiteral("com.apple.mail")},
        {QStringLiteral("Notes"), QStringLiteral("com.apple.Notes")},
        {QStringLiteral("Safari"), QStringLiteral("com.apple.Safari")},
        {QStringLiteral("Chrome"), QStringLiteral("com.google.Chrome")},
        {QStringLiteral("VS Code"), QStringLiteral("com.microsoft.VSCode")},
        {QStringLiteral("Outlook"), QStringLiteral("com.microsoft.Outlook")},
    };
    return table;
}

std::optional<QString> knownApplicationName(const QString& bundleIdentifier)
{
    const QList<KnownApplication>& table = knownApplications();
    const auto found = std::find_if(table.cbegin(), table.cend(),
        [&](const KnownApplication& known) { return known.bundleIdentifier == bundleIdentifier; });
    return found == table.cend() ? std::nullopt : std::optional<QString>(found->name);
}

QString runningApplicationName(
    const platform::RunningApplication& application, const QList<platform::InstalledApplication>& installed)
{
    const QString identifier = application.bundleIdentifier.value_or(QString());
    if (auto name = platform::installedApplicationName(installed, identifier)) {
        return *name;
    }
    if (application.localizedName && !application.localizedName->isEmpty()) {
        return *application.localizedName;
    }
    return identifier;
}

}  // namespace quillorna
