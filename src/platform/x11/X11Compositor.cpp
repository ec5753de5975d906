#include "platform/x11/X11Compositor.h"

#include "platform/x11/X11Connection.h"

#include <QByteArray>

#include <cstdlib>
#include <memory>

#include <X11/Xlib.h>

namespace platform::x11 {

// A compositing manager owns the _NET_WM_CM_S<screen> selection while it runs.
bool compositingManagerRuns(X11Connection& x11)
{
    // The screen of the display Qt opened, which the command line may name instead of $DISPLAY.
    const int screen = x11.display() ? DefaultScreen(x11.display()) : 0;
    const Atom selection = x11.atom(("_NET_WM_CM_S" + QByteArray::number(screen)).constData());
    xcb_connection_t* connection = x11.connection();
    const std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> reply(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr), &std::free);
    return reply && reply->owner != XCB_NONE;
}

}  // namespace platform::x11
