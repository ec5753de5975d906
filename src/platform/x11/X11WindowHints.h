#pragma once

#include <QtGlobal>

namespace platform::x11 {

class X11Connection;

// Asks the window manager to show the (not yet mapped) window on every virtual desktop.
void showOnAllDesktops(X11Connection& connection, quint32 window);

}  // namespace platform::x11
