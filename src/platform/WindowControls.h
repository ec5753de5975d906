#pragma once

class QWindow;

namespace platform {

// Asks the desktop to offer no close, minimize, maximize or resize control for the window,
// which stays movable by its title bar: for a window that only its own button ends. Call
// it after the window was created and before it is shown; the window must still refuse a
// close request itself, since a desktop may ignore the wish.
void allowOnlyMoving(QWindow& window);

}  // namespace platform
