#pragma once

#include <QSet>
#include <QString>

#include <memory>

namespace platform {
class DesktopApplication;
class UpdaterController;
}  // namespace platform

namespace quillorna {

class AppSettings;

// The extra update channels the user asked for: "beta" while beta updates are wanted.
QSet<QString> allowedUpdateChannels(bool receiveBetaUpdates);

// Gives the updater the program's say: the channels follow receiveBetaUpdates at each
// check, and the updater's windows come to the front of a tray-only program (which turns
// regular while an update is shown and back to what showInDock says afterwards). The
// hooks may run on any thread; the window work is posted to the main thread. Once the
// settings are gone, no extra channel is offered and the window hooks do nothing.
void installUpdaterGlue(platform::UpdaterController& updater, platform::DesktopApplication& application,
    std::weak_ptr<AppSettings*> settings);

}  // namespace quillorna
