#include "ui/ai-profiles/AppGroupCardModel.h"

#include "platform/InstalledApplications.h"
#include "platform/Workspace.h"
#include "ui/ai-profiles/ApplicationNames.h"

#include <QCollator>
#include <QHash>

#include <algorithm>

namespace quillorna {

QList<AppMenuEntry> availableApps(const QString& currentBundleID, const platform::Workspace& workspace,
    const QList<platform::InstalledApplication>& installed)
{
    QHash<QString, QString> names;
    for (const KnownApplication& known : knownApplications()) {
        names.insert(known.bundleIdentifier, known.name);
    }
    for (const platform::RunningApplication& application : workspace.runningApplications()) {
        const QString identifier = application.bundleIdentifier.value_or(QString());
        if (application.windowType != platform::WindowType::normal || identifier.isEmpty()
            || workspace.isOwnApplication(application) || names.contains(identifier)) {
            continue;
        }
        names.insert(identifier, runningApplicationName(application, installed));
    }
    if (!currentBundleID.isEmpty() && !names.contains(currentBundleID)) {
        names.insert(currentBundleID, currentBundleID);
    }

    QList<AppMenuEntry> entries;
    entries.reserve(names.size());
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        entries.append({it.value(), it.key()});
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(entries.begin(), entries.end(), [&](const AppMenuEntry& a, const AppMenuEntry& b) {
        const int order = collator.compare(a.name, b.name);
        // Equal names still come out in one order, whatever the hash's.
        return order != 0 ? order < 0 : a.bundleId < b.bundleId;
    });
    return entries;
}

AppGroupCardModel::AppGroupCardModel(ProfileBinding binding, AppRuleGroup group)
    : m_binding(std::move(binding))
    , m_group(std::move(group))
{
}

void AppGroupCardModel::setApp(const QString& bundleIdentifier) const
{
    for (const QUuid& ruleId : m_group.ruleIDs) {
        m_binding.update([&](Profile& profile) {
            const auto rule = std::find_if(profile.detectionRules.begin(), profile.detectionRules.end(),
                [&](const DetectionRule& rule) { return rule.id == ruleId; });
            if (rule == profile.detectionRules.end()) {
                return false;
            }
            rule->appBundleIdentifier = bundleIdentifier;
            return true;
        });
    }
}

void AppGroupCardModel::addContact() const
{
    m_binding.update([&](Profile& profile) {
        DetectionRule rule;
        rule.id = QUuid::createUuid();
        rule.appBundleIdentifier = m_group.appBundleIdentifier;
        profile.detectionRules.append(rule);
        return true;
    });
}

void AppGroupCardModel::removeApp() const
{
    m_binding.update([&](Profile& profile) {
        return profile.detectionRules.removeIf([&](const DetectionRule& rule) {
            return m_group.ruleIDs.contains(rule.id);
        }) > 0;
    });
}

void AppGroupCardModel::removeContact(QUuid ruleId) const
{
    m_binding.update([&](Profile& profile) {
        return profile.detectionRules.removeIf([&](const DetectionRule& rule) { return rule.id == ruleId; }) > 0;
    });
}

QString AppGroupCardModel::addContactToolTip() const
{
    return canAddContact() ? QStringLiteral("Add another contact filter for this app")
                           : QStringLiteral("Pick an app first");
}

}  // namespace quillorna
