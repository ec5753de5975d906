#pragma once

#include "platform/Workspace.h"
#include "platform/x11/X11Connection.h"

namespace platform::x11 {

// The workspace of an X11 desktop with a window manager that follows the extended window
// manager hints: the frontmost application is the owner of _NET_ACTIVE_WINDOW, running
// applications are the windows of _NET_CLIENT_LIST, and an application's identifier is
// the class part of its window's WM_CLASS.
class X11Workspace : public Workspace
{
    Q_OBJECT

public:
    explicit X11Workspace(X11Connection& connection, QObject* parent = nullptr);

    std::optional<RunningApplication> frontmostApplication() const override;
    QList<RunningApplication> runningApplications() const override;
    void activate(const RunningApplication& application) override;
    std::optional<QString> focusedWindowTitle(const RunningApplication& application) const override;
    QStringList windowTitles(const RunningApplication& application) const override;

    // What the workspace knows of a window; nothing once the window is gone.
    std::optional<RunningApplication> applicationOfWindow(WindowId window) const;
    std::optional<QString> windowTitle(WindowId window) const;

private:
    WindowId activeWindow() const;
    QList<WindowId> clientWindows() const;
    bool belongsTo(WindowId window, const RunningApplication& application) const;
    // The window an activation goes to: the application's given window, else the last of
    // its windows on the client list; none when it has no window.
    WindowId windowToActivate(const RunningApplication& application) const;
    // The first known type of a window's _NET_WM_WINDOW_TYPE list.
    WindowType windowTypeOf(const QByteArray& typeAtoms) const;
    bool handleEvent(xcb_generic_event_t* event);

    X11Connection& m_connection;
    Atom m_activeWindowAtom;
    Subscription m_eventSubscription;
};

}  // namespace platform::x11
