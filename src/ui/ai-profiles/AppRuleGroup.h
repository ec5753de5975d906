#pragma once

#include <QList>
#include <QString>
#include <QUuid>

namespace quillorna {

struct Profile;

// The rules of one profile that name the same application: what one application card
// shows. A rule without an application forms a group of its own.
struct AppRuleGroup {
    // The application's identifier, or "empty-" and the rule's id for a rule without one.
    QString groupID;
    QString appBundleIdentifier;
    // In the order the rules stand in the profile.
    QList<QUuid> ruleIDs;

    bool operator==(const AppRuleGroup&) const = default;
};

size_t qHash(const AppRuleGroup& group, size_t seed = 0) noexcept;

// The profile's rules gathered by application, in the order of each group's first rule.
QList<AppRuleGroup> groupRulesByApp(const Profile& profile);

}  // namespace quillorna
