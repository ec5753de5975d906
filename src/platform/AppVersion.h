#pragma once

#include <QString>

#include <optional>

namespace platform {

// What this build calls itself: the project's version and the build number given when the
// build was configured. Either is absent when the build did not set it.
struct AppVersion {
    std::optional<QString> shortVersion;
    std::optional<QString> buildNumber;

    static const AppVersion& current();
};

}  // namespace platform
