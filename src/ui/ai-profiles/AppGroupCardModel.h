#pragma once

#include "ui/ai-profiles/AppRuleGroup.h"
#include "ui/ai-profiles/ProfileBinding.h"

#include <QList>
#include <QString>

namespace platform {
class Workspace;
struct InstalledApplication;
}  // namespace platform

namespace quillorna {

// A row of the application menu: the name shown and the identifier it stands for.
struct AppMenuEntry {
    QString name;
    QString bundleId;

    bool operator==(const AppMenuEntry&) const = default;
};

// The applications a card offers: the known ones, the running ones (not this program, not
// panels or the desktop, each once, a known one under its table name) and the current one
// even when it is neither; sorted by name, case-insensitively.
QList<AppMenuEntry> availableApps(const QString& currentBundleID, const platform::Workspace& workspace,
    const QList<platform::InstalledApplication>& installed);

// What one application card does with the profile's rules of its group. Every change reads
// the profile afresh and writes it back whole; rules that are gone by then are skipped.
class AppGroupCardModel
{
public:
    AppGroupCardModel(ProfileBinding binding, AppRuleGroup group);

    const AppRuleGroup& group() const { return m_group; }
    // The card is rebuilt around a new grouping of the same rules.
    void setGroup(AppRuleGroup group) { m_group = std::move(group); }

    // One write per rule of the group, also when the identifier does not change.
    void setApp(const QString& bundleIdentifier) const;
    void addContact() const;
    void removeApp() const;
    void removeContact(QUuid ruleId) const;

    bool canAddContact() const { return !m_group.appBundleIdentifier.isEmpty(); }
    QString addContactToolTip() const;
    // Each rule has its own remove button only while the application has several.
    bool canDeleteContacts() const { return m_group.ruleIDs.size() >= 2; }

private:
    ProfileBinding m_binding;
    AppRuleGroup m_group;
};

}  // namespace quillorna
