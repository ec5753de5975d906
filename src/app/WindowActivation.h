#pragma once

class QWidget;

namespace platform {
class Workspace;
}

namespace quillorna {

// Shows, raises and activates one of this program's windows, also where the window
// manager would refuse a program's own request for the focus.
void bringWindowToFront(QWidget& window, platform::Workspace& workspace);

}  // namespace quillorna
