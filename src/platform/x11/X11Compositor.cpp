#include "platform/x11/X11Compositor.h"

#include "platform/x11/X11Connection.h"

#include <QByteArray>

#include <cstdlib>
#include <memory>

namespace platform::x11 {

// A compositing manager owns the _NET_WM_CM_S<screen> selection while it runs.
bool compositingManagerRuns(X11Connection& x11)
{
    const QByteArray display = qgetenv("DISPLAY");
    const qsizetype dot = display.lastIndexOf('.');
    const qsizetype colon = display.lastIndexOf(':');
    const QByteArray screen = dot > colon ? display.mid(dot + 1) : QByteArray("0");
    const Atom selection = x11.atom(QByteArray("_NET_WM_CM_S" + screen).constData());
    xcb_connection_t* connection = x11.connection();
    const std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> reply(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr), &std::free);
    return reply && reply->owner != XCB_NONE;
}

}  // namespace platform::x11
