/*
 * Finds one profile by id in a fresh copy of the settings' list, to read it or to change it and
 * store the list back. No profile is cached, so a binding stays usable when profiles are moved or
 * removed.
 */
#include "ui/ai-profiles/ProfileBinding.h"

#include "settings/AppSettings.h"

#include <algorithm>

namespace quillorna {

ProfileBinding::ProfileBinding(AppSettings& settings, QUuid profileId)
    : m_settings(settings)
    , m_profileId(profileId)
{
}

std::optional<Profile> ProfileBinding::profile() const
{
    const QList<Profile> profiles = m_settings.profiles();
    const auto found = std::find_if(
        profiles.cbegin(), profiles.cend(), [&](const Profile& profile) { return profile.id == m_profileId; });
    return found == profiles.cend() ? std::nullopt : std::optional<Profile>(*found);
}

bool ProfileBinding::update(const std::function<bool(Profile&)>& change) const
{
    QList<Profile> profiles = m_settings.profiles();
    const auto found = std::find_if(
        profiles.begin(), profiles.end(), [&](const Profile& profile) { return profile.id == m_profileId; });
    // `change` works on the local copy, so what it did before answering false is dropped.
    if (found == profiles.end() || !change(*found)) {
        return false;
    }
    m_settings.setProfiles(std::move(profiles));
    return true;
}

}  // namespace quillorna
