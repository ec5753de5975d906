/*
 * Checks for an X server by opening and closing a short-lived Xlib connection, and sets an
 * environment variable Qt reads when it connects.
 */
#include "platform/x11/X11Session.h"

#include <QByteArray>

#include <X11/Xlib.h>

namespace platform::x11 {

std::optional<QString> missingX11Session(const QString& requestedDisplay)
{
    // Unset, "xcb" and "xcb;wayland" all go on to the check; "offscreen" returns here without one.
    const QByteArray chosenPlatform = qgetenv("QT_QPA_PLATFORM");
    if (!chosenPlatform.isEmpty() && !chosenPlatform.startsWith("xcb")) {
        return std::nullopt;
    }
    const QByteArray display = requestedDisplay.isEmpty() ? qgetenv("DISPLAY") : requestedDisplay.toLocal8Bit();
    if (display.isEmpty()) {
        return QStringLiteral("Quillorna needs an X11 session, and DISPLAY is not set: start it from an X11 desktop "
                              "session (under Wayland, XWayland provides one).");
    }
    Display* connection = XOpenDisplay(display.constData());
    if (!connection) {
        return QStringLiteral("Quillorna needs an X11 session, and no X server answers at DISPLAY=%1.")
            .arg(QString::fromLocal8Bit(display));
    }
    // The connection was only a probe, so it is not kept.
    XCloseDisplay(connection);
    return std::nullopt;
}

void prepareDisplayConnection()
{
    // A variable set to an empty value also counts as set.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) {
        qputenv("QT_XCB_NO_MITSHM", "1");
    }
}

}  // namespace platform::x11
