/*
 * Wraps the X connection that Qt already holds and adds atom lookup, property reading and event
 * handlers to it. The single instance is created on first use and installs a native event filter,
 * through which the xcb events that Qt receives reach dispatch and the registered handlers. Reads
 * block until the server has answered; property helpers for 32-bit values build on the byte
 * version, and that on the batched one.
 */
#include "platform/x11/X11Connection.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>

#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace platform::x11 {

class X11Connection::NativeEventFilter : public QAbstractNativeEventFilter
{
public:
    explicit NativeEventFilter(X11Connection& owner)
        : m_owner(owner)
    {
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        // The type of `message` depends on the event type, so this test has to come before the
        // cast.
        if (eventType != "xcb_generic_event_t") {
            return false;
        }
        // True withholds the event from Qt's own processing.
        return m_owner.dispatch(static_cast<xcb_generic_event_t*>(message));
    }

private:
    X11Connection& m_owner;
};

X11Connection* X11Connection::instance()
{
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    // Tested on each call, so other platform plugins get null and the static below is not
    // initialised for them.
    if (!application || QGuiApplication::platformName() != u"xcb") {
        return nullptr;
    }
    // Runs once. If Qt offers no connection at that moment, the null result is kept for all later
    // calls.
    static std::unique_ptr<X11Connection> shared = [application]() -> std::unique_ptr<X11Connection> {
        auto* native = application->nativeInterface<QNativeInterface::QX11Application>();
        if (!native || !native->connection()) {
            return nullptr;
        }
        return std::unique_ptr<X11Connection>(new X11Connection(native->connection(), native->display()));
    }();
    return shared.get();
}

X11Connection::X11Connection(xcb_connection_t* connection, _XDisplay* display)
    : m_connection(connection)
    , m_display(display)
{
    const xcb_setup_t* setup = xcb_get_setup(m_connection);
    m_root = xcb_setup_roots_iterator(setup).data->root;
    // Lives as long as the connection, which lives as long as the process.
    static NativeEventFilter filter(*this);
    QCoreApplication::instance()->installNativeEventFilter(&filter);
}

Atom X11Connection::atom(const char* name)
{
    const QByteArray key(name);
    if (const auto found = m_atoms.find(key); found != m_atoms.end()) {
        return found->second;
    }
    // The 0 asks the server to create the atom if it does not exist yet.
    const auto cookie = xcb_intern_atom(m_connection, 0, static_cast<uint16_t>(key.size()), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(m_connection, cookie, nullptr), &std::free);
    const Atom value = reply ? reply->atom : Atom(XCB_ATOM_NONE);
    // A failed request is not cached, so the next call for the same name asks again.
    if (value != XCB_ATOM_NONE) {
        m_atoms.emplace(key, value);
    }
    return value;
}

std::optional<QByteArray> X11Connection::property(WindowId window, Atom property, Atom type)
{
    return properties(window, {{property, type}}).constFirst();
}

QList<std::optional<QByteArray>> X11Connection::properties(WindowId window, const QList<PropertyQuery>& queries)
{
    // One slot for each query in the same order, empty until a value arrives.
    QList<std::optional<QByteArray>> values(queries.size());
    if (window == XCB_WINDOW_NONE) {
        return values;
    }
    // All requests go out before the first reply is awaited.
    QList<xcb_get_property_cookie_t> cookies;
    cookies.reserve(queries.size());
    for (const PropertyQuery& query : queries) {
        // The length counts 4-byte units, so at most 16384 * 4 = 65536 bytes of a property are
        // read.
        cookies.append(xcb_get_property(m_connection, 0, window, query.property, query.type, 0, 16384));
    }
    for (qsizetype index = 0; index < cookies.size(); ++index) {
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(m_connection, cookies.at(index), nullptr), &std::free);
        // A property that is not set has type none and leaves its slot empty. If it exists with
        // another type than the one asked for, the server sends no data, and the slot holds an
        // empty byte array.
        if (!reply || reply->type == XCB_ATOM_NONE || queries.at(index).property == XCB_ATOM_NONE) {
            continue;
        }
        const int length = xcb_get_property_value_length(reply.get());
        values[index] = QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())), length);
    }
    return values;
}

QList<quint32> X11Connection::property32List(WindowId window, Atom name, Atom type)
{
    QList<quint32> values;
    const std::optional<QByteArray> bytes = property(window, name, type);
    if (!bytes) {
        return values;
    }
    // Bytes that do not fill a whole value are ignored: 10 bytes give 2 values.
    const qsizetype count = bytes->size() / qsizetype(sizeof(quint32));
    values.reserve(count);
    for (qsizetype index = 0; index < count; ++index) {
        quint32 value = 0;
        // Copied byte by byte because the array need not be aligned for a quint32.
        std::memcpy(&value, bytes->constData() + index * sizeof(quint32), sizeof(quint32));
        values.append(value);
    }
    return values;
}

std::optional<quint32> X11Connection::property32(WindowId window, Atom name, Atom type)
{
    const QList<quint32> values = property32List(window, name, type);
    if (values.isEmpty()) {
        return std::nullopt;
    }
    return values.first();
}

void X11Connection::addEventMask(WindowId window, quint32 mask)
{
    const auto cookie = xcb_get_window_attributes(m_connection, window);
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> reply(
        xcb_get_window_attributes_reply(m_connection, cookie, nullptr), &std::free);
    // Qt selects events on the root window too; keep its mask and add ours.
    const quint32 current = reply ? reply->your_event_mask : 0;
    // Setting the mask replaces this client's earlier one, so the old bits are carried over: 0x1
    // with 0x4 added becomes 0x5. If the query failed, only the new bits are set.
    const uint32_t values[] = {current | mask};
    xcb_change_window_attributes(m_connection, window, XCB_CW_EVENT_MASK, values);
    // The change has no reply to wait for, so without a flush it could stay in the output buffer.
    xcb_flush(m_connection);
}

Subscription X11Connection::addEventHandler(EventHandler handler)
{
    const int id = m_nextHandlerId++;
    m_handlers.emplace(id, std::move(handler));
    // Removal goes by id, so it does nothing if the handler is already gone. The lambda holds
    // `this`, so the connection must still exist when it runs.
    return Subscription([this, id] { m_handlers.erase(id); });
}

bool X11Connection::dispatch(xcb_generic_event_t* event)
{
    // A handler may add or remove handlers.
    std::vector<int> ids;
    // The ids are copied because changing m_handlers could invalidate an iterator in use. Handlers
    // added during this event are not called for it.
    ids.reserve(m_handlers.size());
    for (const auto& entry : m_handlers) {
        ids.push_back(entry.first);
    }
    for (int id : ids) {
        const auto found = m_handlers.find(id);
        // An earlier handler has removed this one in the meantime.
        if (found == m_handlers.end()) {
            continue;
        }
        // Called through a copy, since a handler that removes itself would otherwise destroy the
        // function while it runs.
        const EventHandler handler = found->second;
        // The first handler that returns true ends the round, and the remaining ones do not see
        // the event.
        if (handler(event)) {
            return true;
        }
    }
    return false;
}

}  // namespace platform::x11
