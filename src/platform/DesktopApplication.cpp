#include "platform/DesktopApplication.h"

#include "platform/linux/QtDesktopApplication.h"

namespace platform {
namespace {
DesktopApplication* installedApplication = nullptr;
}

DesktopApplication& DesktopApplication::shared()
{
    if (installedApplication) {
        return *installedApplication;
    }
    static QtDesktopApplication application;
    return application;
}

void DesktopApplication::setShared(DesktopApplication* application)
{
    installedApplication = application;
}

}  // namespace platform
