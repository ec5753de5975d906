/*
 * Gathers a profile's detection rules into one group per application identifier and hashes such
 * groups in line with their equality.
 */
#include "ui/ai-profiles/AppRuleGroup.h"

#include "settings/Profile.h"

#include <QHashFunctions>

#include <algorithm>

namespace quillorna {

size_t qHash(const AppRuleGroup& group, size_t seed) noexcept
{
    seed = qHashMulti(seed, group.groupID, group.appBundleIdentifier, group.ruleIDs.size());
    for (const QUuid& id : group.ruleIDs) {
        // Mixed in one after the other, so the order of the ids counts, as it does in operator==.
        seed = qHashMulti(seed, id);
    }
    return seed;
}

QList<AppRuleGroup> groupRulesByApp(const Profile& profile)
{
    QList<AppRuleGroup> groups;
    for (const DetectionRule& rule : profile.detectionRules) {
        if (rule.appBundleIdentifier.isEmpty()) {
            groups.append(
                {QStringLiteral("empty-") + rule.id.toString(QUuid::WithoutBraces).toUpper(), QString(), {rule.id}});
            continue;
        }
        // The comparison is case-sensitive: "Slack" and "slack" make two groups. Rules for Slack,
        // Firefox and Slack give two groups, the first holding the first and third rule.
        const auto group = std::find_if(groups.begin(), groups.end(),
            [&](const AppRuleGroup& group) { return group.appBundleIdentifier == rule.appBundleIdentifier; });
        if (group != groups.end()) {
            group->ruleIDs.append(rule.id);
        } else {
            groups.append({rule.appBundleIdentifier, rule.appBundleIdentifier, {rule.id}});
        }
    }
    return groups;
}

}  // namespace quillorna
