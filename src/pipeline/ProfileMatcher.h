#pragma once

#include "pipeline/DictationCollaborators.h"
#include "platform/Published.h"

#include <QObject>

#include <optional>

namespace platform {
class Workspace;
}

namespace quillorna {

class AppSettings;

// Chooses the profile for the application in front: a rule naming the application and a
// contact found in its focused window title wins over a rule naming the application alone;
// without a matching rule the first profile without rules applies. Matches again on every
// activation of another application and whenever asked.
class ProfileMatcher : public QObject, public ActiveProfileSource
{
    Q_OBJECT

public:
    // Starts observing activations and matches once, so a new matcher already has a choice.
    ProfileMatcher(AppSettings& settings, platform::Workspace& workspace, QObject* parent = nullptr);

    void matchActiveProfile() override;
    std::optional<Profile> activeProfile() const override { return m_activeProfile.value(); }
    // Told of every matching run, also when the choice did not change.
    platform::Subscription observeActiveProfile(std::function<void(const std::optional<Profile>&)> observer);

    std::optional<QString> focusedWindowTitle(const platform::RunningApplication& application) const;

private:
    void startObserving();
    std::optional<Profile> findProfile() const;

    AppSettings& m_settings;
    platform::Workspace& m_workspace;
    platform::Published<std::optional<Profile>> m_activeProfile;
};

}  // namespace quillorna
