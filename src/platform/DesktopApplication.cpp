/*
 * Supplies the one application object of the process, built on the first call.
 */
#include "platform/DesktopApplication.h"

#include "platform/linux/QtDesktopApplication.h"

namespace platform {
DesktopApplication& DesktopApplication::shared()
{
    static QtDesktopApplication application;
    return application;
}

}  // namespace platform
