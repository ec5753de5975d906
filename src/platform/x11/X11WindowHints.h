#pragma once

#include <QtGlobal>

namespace platform::x11 {

class X11Connection;

// Asks the window manager to show the (not yet mapped) window on every virtual desktop.
void showOnAllDesktops(X11Connection& connection, quint32 window);

// Asks the window manager for a title bar and a border but no close, minimize, maximize or
// resize control: the window can only be moved. Set before the window is mapped.
void allowOnlyMoving(X11Connection& connection, quint32 window);

}  // namespace platform::x11
