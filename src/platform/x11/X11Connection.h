#pragma once

#include "platform/Published.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <map>
#include <optional>

#include <xcb/xcb.h>

struct _XDisplay;

namespace platform::x11 {

using WindowId = quint32;
using Atom = quint32;

// Qt's own connection to the X server, shared with Qt: our requests and Qt's travel on one
// connection, so our windows and grabs belong to this process. Exists only when Qt runs on
// the xcb platform; under any other platform nothing here may be touched.
class X11Connection
{
public:
    // Nothing unless the application runs on xcb.
    static X11Connection* instance();

    xcb_connection_t* connection() const { return m_connection; }
    _XDisplay* display() const { return m_display; }
    WindowId rootWindow() const { return m_root; }

    Atom atom(const char* name);
    // A property's raw bytes (up to 64 KiB), or nothing when the window lacks it or is gone.
    std::optional<QByteArray> property(WindowId window, Atom property, Atom type);
    // Several properties of one window in a single round trip to the server.
    struct PropertyQuery {
        Atom property;
        Atom type;
    };
    QList<std::optional<QByteArray>> properties(WindowId window, const QList<PropertyQuery>& queries);
    // The first 32-bit value of a WINDOW or CARDINAL property.
    std::optional<quint32> property32(WindowId window, Atom property, Atom type);
    QList<quint32> property32List(WindowId window, Atom property, Atom type);
    // Adds event kinds to those this client already selects on the window.
    void addEventMask(WindowId window, quint32 mask);

    // Sees every event Qt receives, before Qt handles it; returns true to swallow it.
    using EventHandler = std::function<bool(xcb_generic_event_t* event)>;
    [[nodiscard]] Subscription addEventHandler(EventHandler handler);

private:
    X11Connection(xcb_connection_t* connection, _XDisplay* display);
    bool dispatch(xcb_generic_event_t* event);

    class NativeEventFilter;
    friend class NativeEventFilter;

    xcb_connection_t* m_connection;
    _XDisplay* m_display;
    WindowId m_root = 0;
    std::map<QByteArray, Atom> m_atoms;
    int m_nextHandlerId = 0;
    std::map<int, EventHandler> m_handlers;
};

}  // namespace platform::x11
