/*
 * Ties the updater to the user's settings and to the application's activation policy through
 * callbacks. Each one holds a weak handle to the settings and locks it when it runs, so it acts on
 * the values of that moment rather than those at installation. The window callbacks touch the
 * application only in work posted to the main thread, after that lock has succeeded.
 */
#include "settings/UpdaterGlue.h"

#include "settings/AppSettings.h"

#include "platform/DesktopApplication.h"
#include "platform/MainThread.h"
#include "platform/UpdaterController.h"

namespace quillorna {

QSet<QString> allowedUpdateChannels(bool receiveBetaUpdates)
{
    return receiveBetaUpdates ? QSet<QString> {QStringLiteral("beta")} : QSet<QString> {};
}

void installUpdaterGlue(platform::UpdaterController& updater, platform::DesktopApplication& application,
    std::weak_ptr<AppSettings*> settings)
{
    updater.setAllowedChannelsHook([settings] {
        const auto self = settings.lock();
        return allowedUpdateChannels(self && (*self)->receiveBetaUpdates());
    });
    updater.setWindowHooks(
        [&application, settings] {
            platform::postToMain(nullptr, [&application, settings] {
                // Locked inside the posted work, not before posting, since the settings can go in
                // between; the application, held by reference, is then left untouched.
                if (!settings.lock()) {
                    return;
                }
                if (application.activationPolicy() != platform::ActivationPolicy::Regular) {
                    application.setActivationPolicy(platform::ActivationPolicy::Regular);
                }
                application.activateIgnoringOtherApps();
            });
        },
        [&application, settings] {
            platform::postToMain(nullptr, [&application, settings] {
                const auto self = settings.lock();
                if (!self) {
                    return;
                }
                const auto wanted = (*self)->showInDock() ? platform::ActivationPolicy::Regular
                                                          : platform::ActivationPolicy::Accessory;
                if (application.activationPolicy() != wanted) {
                    application.setActivationPolicy(wanted);
                }
            });
        });
}

}  // namespace quillorna
