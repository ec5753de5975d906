#include "platform/Workspace.h"

#include <QCoreApplication>

namespace platform {

QString Workspace::ownBundleIdentifier() const
{
    // Qt names the class of our windows after the application name.
    return QCoreApplication::applicationName();
}

bool Workspace::isOwnApplication(const RunningApplication& application) const
{
    return application.bundleIdentifier == std::optional<QString>(ownBundleIdentifier());
}

}  // namespace platform
