/*
 * Turns the stored profiles into rows for a list and remembers which one is selected. Only the
 * selected id is kept here; rows and profiles are read from the settings at each call, so the id
 * can outlast its profile. Adding and deleting change a copy of the list, store it whole and only
 * then move the selection, so whoever hears selectionChanged() finds the new list in place.
 */
#include "ui/ai-profiles/ProfileListModel.h"

#include "platform/InstalledApplications.h"
#include "platform/Workspace.h"
#include "settings/AppSettings.h"
#include "ui/ai-profiles/ApplicationNames.h"

#include <algorithm>

namespace quillorna {
namespace {

qsizetype profilesWithoutRules(const QList<Profile>& profiles)
{
    return std::count_if(
        profiles.cbegin(), profiles.cend(), [](const Profile& profile) { return profile.detectionRules.isEmpty(); });
}

}  // namespace

QString appDisplayName(const QString& bundleIdentifier, const platform::Workspace& workspace)
{
    // The table comes first, which spares asking the workspace for the running applications.
    if (const std::optional<QString> known = knownApplicationName(bundleIdentifier)) {
        return *known;
    }
    const QList<platform::RunningApplication> running = workspace.runningApplications();
    const auto application
        = std::find_if(running.cbegin(), running.cend(), [&](const platform::RunningApplication& candidate) {
              return platform::isSameApplication(candidate.bundleIdentifier.value_or(QString()), bundleIdentifier);
          });
    if (application != running.cend()) {
        return runningApplicationName(*application, platform::installedApplications());
    }
    return bundleIdentifier;
}

ProfileListModel::ProfileListModel(AppSettings& settings, platform::Workspace& workspace, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_workspace(workspace)
{
}

// Several rules for one application, such as one per contact, count once: rules for B, A, B give
// two names. A rule without an application adds none, so a profile can have an empty line and
// still not be the default.
ProfileRow ProfileListModel::rowFor(const Profile& profile, const platform::Workspace& workspace)
{
    QStringList identifiers;
    for (const DetectionRule& rule : profile.detectionRules) {
        if (!rule.appBundleIdentifier.isEmpty() && !identifiers.contains(rule.appBundleIdentifier)) {
            identifiers.append(rule.appBundleIdentifier);
        }
    }
    QStringList names;
    for (const QString& identifier : identifiers) {
        names.append(appDisplayName(identifier, workspace));
    }
    // Code-point order, as the list has always shown it.
    std::sort(names.begin(), names.end());
    return {profile.id, profile.name, profile.detectionRules.isEmpty(), names.join(QStringLiteral(", "))};
}

QList<ProfileRow> ProfileListModel::rows() const
{
    QList<ProfileRow> rows;
    for (const Profile& profile : m_settings.profiles()) {
        rows.append(rowFor(profile, m_workspace));
    }
    return rows;
}

std::optional<Profile> ProfileListModel::selectedProfile() const
{
    if (!m_selected) {
        return std::nullopt;
    }
    const QList<Profile> profiles = m_settings.profiles();
    const auto found = std::find_if(
        profiles.cbegin(), profiles.cend(), [&](const Profile& profile) { return profile.id == *m_selected; });
    // The selected id may belong to a profile removed since; that reads as no selection.
    return found == profiles.cend() ? std::nullopt : std::optional<Profile>(*found);
}

void ProfileListModel::select(const std::optional<QUuid>& id)
{
    // Silent when the id stays the same, so choosing the current row again doesn't make listeners
    // redo their work.
    if (m_selected != id) {
        m_selected = id;
        emit selectionChanged();
    }
}

void ProfileListModel::addProfile()
{
    Profile profile;
    profile.id = QUuid::createUuid();
    profile.name = QStringLiteral("New Profile");
    DetectionRule rule;
    rule.id = QUuid::createUuid();
    // One rule with nothing set but its id. It keeps the new profile from counting as one without
    // rules, and so as a default.
    profile.detectionRules = {rule};
    QList<Profile> profiles = m_settings.profiles();
    profiles.append(profile);
    m_settings.setProfiles(std::move(profiles));
    select(profile.id);
}

// Refuses only the last profile without rules. With one such profile among three, that one must
// stay and the other two can go; with two such profiles, either can go.
bool ProfileListModel::canDeleteSelectedProfile() const
{
    if (!m_selected) {
        return false;
    }
    const std::optional<Profile> selected = selectedProfile();
    return !(selected && selected->detectionRules.isEmpty() && profilesWithoutRules(m_settings.profiles()) < 2);
}

void ProfileListModel::deleteSelectedProfile()
{
    if (!m_selected) {
        return;
    }
    QList<Profile> profiles = m_settings.profiles();
    const auto found = std::find_if(
        profiles.cbegin(), profiles.cend(), [&](const Profile& profile) { return profile.id == *m_selected; });
    if (found == profiles.cend()) {
        return;
    }
    // Checked again here, since a caller need not have asked canDeleteSelectedProfile(). The count
    // is taken before the erase and includes the profile itself, so 1 means it is the last.
    if (found->detectionRules.isEmpty() && profilesWithoutRules(profiles) < 2) {
        return;
    }
    profiles.erase(found);
    // Read before the list is moved away in the next statement. The selection goes to the first
    // profile left, or to none when the list is empty.
    const std::optional<QUuid> next = profiles.isEmpty() ? std::nullopt : std::optional<QUuid>(profiles.first().id);
    m_settings.setProfiles(std::move(profiles));
    select(next);
}

}  // namespace quillorna
