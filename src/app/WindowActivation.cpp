#include "app/WindowActivation.h"

#include "platform/RunningApplication.h"
#include "platform/Workspace.h"

#include <QCoreApplication>
#include <QWidget>

namespace quillorna {

void bringWindowToFront(QWidget& window, platform::Workspace& workspace)
{
    window.show();
    window.raise();
    window.activateWindow();
    // Window managers may refuse a program's own request to take the focus when no click
    // of the user preceded it; the request a task bar would make is honoured.
    platform::RunningApplication self;
    self.processIdentifier = QCoreApplication::applicationPid();
    self.bundleIdentifier = workspace.ownBundleIdentifier();
    self.windowHandle = window.winId();
    workspace.activate(self);
}

}  // namespace quillorna
