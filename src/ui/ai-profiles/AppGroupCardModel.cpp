/*
 * Builds the application list for a card's menu and turns the card's actions into edits of the
 * profile's rules. Each edit hands a callback to the binding, and the callback returns false when
 * it found nothing to alter. The edits leave the group held here untouched; it changes when
 * setGroup supplies a new one.
 */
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
    // By identifier without regard to case, as the matcher compares them: one row per
    // application.
    QHash<QString, AppMenuEntry> rows;
    const auto key = [](const QString& identifier) { return identifier.toCaseFolded(); };
    // The known applications go in first, so that the check in the next loop keeps a running one
    // from replacing the table's name.
    for (const KnownApplication& known : knownApplications()) {
        rows.insert(key(known.bundleIdentifier), {known.name, known.bundleIdentifier});
    }
    for (const platform::RunningApplication& application : workspace.runningApplications()) {
        // A missing identifier is treated like an empty one and skipped below, as a rule could not
        // name such an application.
        const QString identifier = application.bundleIdentifier.value_or(QString());
        if (application.windowType != platform::WindowType::normal || identifier.isEmpty()
            || workspace.isOwnApplication(application) || rows.contains(key(identifier))) {
            continue;
        }
        rows.insert(key(identifier), {runningApplicationName(application, installed), identifier});
    }
    if (!currentBundleID.isEmpty()) {
        // The rule keeps its identifier as written; its row is the one of its application.
        auto current = rows.find(key(currentBundleID));
        if (current == rows.end()) {
            // Neither known nor running: the identifier also serves as the name, so the menu can
            // still show the rule's choice.
            rows.insert(key(currentBundleID), {currentBundleID, currentBundleID});
        } else {
            // For a rule that says "FIREFOX", the row keeps the name "Firefox" but now carries
            // "FIREFOX". The card looks its selection up by exact identifier and would miss it
            // otherwise.
            current->bundleId = currentBundleID;
        }
    }

    QList<AppMenuEntry> entries = rows.values();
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

// Finds the rules by id, so the whole group moves together even though m_group still holds the
// previous identifier.
void AppGroupCardModel::setApp(const QString& bundleIdentifier) const
{
    for (const QUuid& ruleId : m_group.ruleIDs) {
        m_binding.update([&](Profile& profile) {
            DetectionRule* rule = profile.detectionRule(ruleId);
            if (!rule) {
                return false;
            }
            rule->appBundleIdentifier = bundleIdentifier;
            return true;
        });
    }
}

// The new rule takes the group's identifier, which makes it join this application's group, and
// being appended it becomes the last one there.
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
        // removeIf returns how many rules went; zero means they were already gone and there is
        // nothing to write.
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
