#include "platform/x11/X11Workspace.h"

#include <QCoreApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace platform::x11 {
namespace {

// Source indication of a pager: window managers honour it without focus-stealing checks,
// which is what a user's own dictation shortcut deserves.
constexpr quint32 activationFromPager = 2;

}  // namespace

X11Workspace::X11Workspace(X11Connection& connection, QObject* parent)
    : Workspace(parent)
    , m_connection(connection)
    , m_activeWindowAtom(connection.atom("_NET_ACTIVE_WINDOW"))
{
    m_connection.addEventMask(m_connection.rootWindow(), XCB_EVENT_MASK_PROPERTY_CHANGE);
    m_eventSubscription
        = m_connection.addEventHandler([this](xcb_generic_event_t* event) { return handleEvent(event); });
}

bool X11Workspace::handleEvent(xcb_generic_event_t* event)
{
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) {
        return false;
    }
    const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
    if (notify->window != m_connection.rootWindow() || notify->atom != m_activeWindowAtom) {
        return false;
    }
    // The property is read now, not when it changed: when events wait while the window in
    // front changes twice, an older event reads the newest window. So every change is
    // reported, even one that names the window reported last: whoever looked at the front
    // in between may have seen another window.
    const WindowId active = activeWindow();
    // Between two windows the property is briefly 0; that is no activation.
    if (active == XCB_WINDOW_NONE) {
        return false;
    }
    if (const std::optional<RunningApplication> application = applicationOfWindow(active)) {
        emit applicationActivated(*application);
    }
    return false;
}

WindowId X11Workspace::activeWindow() const
{
    return m_connection.property32(m_connection.rootWindow(), m_activeWindowAtom, XCB_ATOM_WINDOW).value_or(0);
}

QList<WindowId> X11Workspace::clientWindows() const
{
    return m_connection.property32List(
        m_connection.rootWindow(), m_connection.atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
}

WindowType X11Workspace::windowTypeOf(const QByteArray& typeAtoms) const
{
    // The list is in order of preference; the first type we know decides.
    const Atom dock = m_connection.atom("_NET_WM_WINDOW_TYPE_DOCK");
    const Atom desktop = m_connection.atom("_NET_WM_WINDOW_TYPE_DESKTOP");
    const Atom normal = m_connection.atom("_NET_WM_WINDOW_TYPE_NORMAL");
    for (qsizetype offset = 0; offset + qsizetype(sizeof(quint32)) <= typeAtoms.size(); offset += sizeof(quint32)) {
        quint32 type = 0;
        std::memcpy(&type, typeAtoms.constData() + offset, sizeof type);
        if (type == dock) {
            return WindowType::dock;
        }
        if (type == desktop) {
            return WindowType::desktop;
        }
        if (type == normal) {
            return WindowType::normal;
        }
    }
    return WindowType::normal;
}

std::optional<RunningApplication> X11Workspace::applicationOfWindow(WindowId window) const
{
    if (window == XCB_WINDOW_NONE) {
        return std::nullopt;
    }
    const auto values = m_connection.properties(window,
        {{XCB_ATOM_WM_CLASS, XCB_ATOM_STRING}, {m_connection.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL},
            {m_connection.atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM}});
    const std::optional<QByteArray>& wmClass = values.at(0);
    const std::optional<QByteArray>& pid = values.at(1);
    const std::optional<QByteArray>& types = values.at(2);
    if (!wmClass && !pid) {
        // Either gone, or a window that says nothing about itself.
        return std::nullopt;
    }
    RunningApplication application;
    application.windowHandle = window;
    if (pid && pid->size() >= qsizetype(sizeof(quint32))) {
        quint32 value = 0;
        std::memcpy(&value, pid->constData(), sizeof value);
        application.processIdentifier = value;
    }
    if (types) {
        application.windowType = windowTypeOf(*types);
    }
    if (wmClass) {
        // "instance\0class\0": the class names the application.
        const QList<QByteArray> parts = wmClass->split('\0');
        if (parts.size() >= 2 && !parts.at(1).isEmpty()) {
            application.bundleIdentifier = QString::fromLocal8Bit(parts.at(1));
            application.localizedName = application.bundleIdentifier;
        }
    }
    return application;
}

std::optional<RunningApplication> X11Workspace::frontmostApplication() const
{
    // Some window managers leave a window that was just hidden as the active one when no
    // other can take its place; a window that is not on screen is not in front.
    const WindowId active = activeWindow();
    if (active == XCB_WINDOW_NONE) {
        return std::nullopt;
    }
    // Asked before the window's properties, answered in the same round trip.
    const auto attributes = xcb_get_window_attributes(m_connection.connection(), active);
    std::optional<RunningApplication> application = applicationOfWindow(active);
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> reply(
        xcb_get_window_attributes_reply(m_connection.connection(), attributes, nullptr), &std::free);
    if (!reply || reply->map_state != XCB_MAP_STATE_VIEWABLE) {
        return std::nullopt;
    }
    return application;
}

QList<RunningApplication> X11Workspace::runningApplications() const
{
    QList<RunningApplication> applications;
    for (const WindowId window : clientWindows()) {
        const std::optional<RunningApplication> application = applicationOfWindow(window);
        if (!application) {
            continue;
        }
        const bool known
            = std::any_of(applications.cbegin(), applications.cend(), [&](const RunningApplication& other) {
                  return other.processIdentifier == application->processIdentifier
                      && other.bundleIdentifier == application->bundleIdentifier;
              });
        if (!known) {
            applications.append(*application);
        }
    }
    return applications;
}

bool X11Workspace::belongsTo(WindowId window, const RunningApplication& application) const
{
    if (window == application.windowHandle) {
        return true;
    }
    const std::optional<RunningApplication> owner = applicationOfWindow(window);
    return owner && owner->bundleIdentifier == application.bundleIdentifier
        && owner->processIdentifier == application.processIdentifier;
}

void X11Workspace::activate(const RunningApplication& application)
{
    const WindowId window = windowToActivate(application);
    if (window == XCB_WINDOW_NONE) {
        return;
    }
    xcb_client_message_event_t message = {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = m_activeWindowAtom;
    message.data.data32[0] = activationFromPager;
    message.data.data32[1] = XCB_CURRENT_TIME;
    message.data.data32[2] = XCB_WINDOW_NONE;
    xcb_send_event(m_connection.connection(), 0, m_connection.rootWindow(),
        XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<const char*>(&message));
    xcb_flush(m_connection.connection());
}

WindowId X11Workspace::windowToActivate(const RunningApplication& application) const
{
    // One of this program's own windows goes by its handle, without asking the X server:
    // a window shown a moment ago is not on the client list yet, and an answer would wait
    // for everything queued before the question, a first drawing among it. The request to
    // map the window went out on this same connection before this one, so the window
    // manager has taken the window on by the time it reads the activation.
    if (application.windowHandle != 0 && application.processIdentifier == QCoreApplication::applicationPid()) {
        return WindowId(application.windowHandle);
    }
    const QList<WindowId> clients = clientWindows();
    if (clients.contains(application.windowHandle)) {
        return WindowId(application.windowHandle);
    }
    for (auto it = clients.crbegin(); it != clients.crend(); ++it) {
        if (belongsTo(*it, application)) {
            return *it;
        }
    }
    return XCB_WINDOW_NONE;
}

std::optional<QString> X11Workspace::windowTitle(WindowId window) const
{
    if (const auto utf8
        = m_connection.property(window, m_connection.atom("_NET_WM_NAME"), m_connection.atom("UTF8_STRING"))) {
        return QString::fromUtf8(*utf8);
    }
    if (const auto legacy = m_connection.property(window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY)) {
        return QString::fromLocal8Bit(*legacy);
    }
    return std::nullopt;
}

std::optional<QString> X11Workspace::focusedWindowTitle(const RunningApplication& application) const
{
    const WindowId active = activeWindow();
    if (active != XCB_WINDOW_NONE && belongsTo(active, application)) {
        return windowTitle(active);
    }
    return windowTitle(application.windowHandle);
}

QStringList X11Workspace::windowTitles(const RunningApplication& application) const
{
    QStringList titles;
    for (const WindowId window : clientWindows()) {
        if (belongsTo(window, application)) {
            if (const std::optional<QString> title = windowTitle(window); title && !title->isEmpty()) {
                titles.append(*title);
            }
        }
    }
    return titles;
}

}  // namespace platform::x11
