#pragma once

#include "settings/Profile.h"

#include <QUuid>

#include <functional>
#include <optional>

namespace quillorna {

class AppSettings;

// One profile of the settings, held by its id rather than its place in the list: every read
// takes the list afresh, and every change replaces that one profile and assigns the whole
// list once, so edits made elsewhere in between are kept.
class ProfileBinding
{
public:
    ProfileBinding(AppSettings& settings, QUuid profileId);

    QUuid profileId() const { return m_profileId; }
    AppSettings& settings() const { return m_settings; }

    // The profile as stored now; nothing once it was removed.
    std::optional<Profile> profile() const;

    // Applies `change` to the stored profile and assigns the list once when it answers true.
    // Nothing is written when the profile is gone or `change` answers false; answers whether
    // a write happened.
    bool update(const std::function<bool(Profile&)>& change) const;

private:
    AppSettings& m_settings;
    QUuid m_profileId;
};

}  // namespace quillorna
