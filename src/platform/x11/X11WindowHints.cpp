/*
 * Writes window properties for the window manager to read, each replacing any earlier value and
 * flushed so the request does not wait in xcb's output buffer.
 */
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

void allowOnlyMoving(X11Connection& connection, quint32 window)
{
    // The Motif hints, which window managers still read for decorations and functions.
    enum : uint32_t {
        functionsGiven = 1u << 0,
        decorationsGiven = 1u << 1,
        moveFunction = 1u << 2,
        borderDecoration = 1u << 1,
        titleDecoration = 1u << 3,
    };
    // In order: flags, functions, decorations, input mode, status, here {3, 4, 10, 0, 0}. The
    // flags mark only functions and decorations as given, so the zeros set nothing.
    const uint32_t hints[5]
        = {functionsGiven | decorationsGiven, moveFunction, borderDecoration | titleDecoration, 0, 0};
    // This property's type is the same atom as its name.
    const xcb_atom_t motifHints = connection.atom("_MOTIF_WM_HINTS");
    xcb_change_property(connection.connection(), XCB_PROP_MODE_REPLACE, window, motifHints, motifHints, 32, 5, hints);
    xcb_flush(connection.connection());
}

}  // namespace platform::x11
