// The updater of the running program: the standard feed, this build's version and the
// Linux kernel's version as the system version.

#include "platform/AppVersion.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "platform/linux/UpdateWindow.h"
#include "platform/updates/AppcastUpdater.h"

#include <QCoreApplication>
#include <QSysInfo>

namespace platform {

AppcastUpdater::Configuration AppcastUpdater::standardConfiguration()
{
    return {
        standardFeedUrl(),
        AppVersion::current().shortVersion.value_or(QStringLiteral("0")),
        // "6.1.0-18-amd64" -> "6.1.0"
        QSysInfo::kernelVersion().section(QLatin1Char('-'), 0, 0),
    };
}

UpdaterController& UpdaterController::shared()
{
    // Never destroyed: its hooks and observers may be used until the process ends.
    static UpdaterController* const updater = [] {
        auto* window = new UpdateWindow;
        auto* appcastUpdater = new AppcastUpdater(
            AppcastUpdater::standardConfiguration(), UserDefaults::standard(), Clock::system(), *window);
        if (const auto* application = QCoreApplication::instance()) {
            appcastUpdater->moveToThread(application->thread());
        }
        return appcastUpdater;
    }();
    return *updater;
}

}  // namespace platform
