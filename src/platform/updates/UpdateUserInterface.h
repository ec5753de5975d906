#pragma once

#include "platform/updates/Appcast.h"

#include <QString>

#include <functional>

namespace platform {

// The updater's window: tells the outcome of a check. Each call replaces what was shown
// before; `closed` runs once the user is done with the window.
class UpdateUserInterface
{
public:
    virtual ~UpdateUserInterface() = default;

    virtual void showUpToDate(const QString& currentVersion, std::function<void()> closed) = 0;
    virtual void showUpdateAvailable(
        const AppcastItem& update, const QString& currentVersion, std::function<void()> closed)
        = 0;
    virtual void showCheckFailed(const QString& reason, std::function<void()> closed) = 0;
};

}  // namespace platform
