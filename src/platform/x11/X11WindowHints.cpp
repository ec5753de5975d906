#include "platform/x11/X11WindowHints.h"

#include "platform/x11/X11Connection.h"

#include <xcb/xcb.h>

namespace platform::x11 {

void showOnAllDesktops(X11Connection& connection, quint32 window)
{
    // The extended window manager hints' "all desktops" value.
    const uint32_t allDesktops = 0xFFFFFFFF;
    xcb_change_property(connection.connection(), XCB_PROP_MODE_REPLACE, window, connection.atom("_NET_WM_DESKTOP"),
        XCB_ATOM_CARDINAL, 32, 1, &allDesktops);
    xcb_flush(connection.connection());
}

}  // namespace platform::x11
