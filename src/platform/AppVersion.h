#pragma once

#include <QString>

#include <optional>

namespace platform {

// What this build calls itself: the project's version and the build number given when the
// build was configured. Either is absent when the build did not set it.
struct AppVersion {
    std::optional<QString> shortVersion;
    std::optional<QString> buildNumber;

    // "3.15.0 (Build 42)", or "3.15.0" when no build number was given; "?" stands for an
    // unknown version.
    QString withBuildNumber() const;

    static const AppVersion& current();
};

}  // namespace platform
