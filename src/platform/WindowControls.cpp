/*
 * Passes the window's native id to the X11 hint code, or does nothing without an X11 connection.
 */
#include "platform/WindowControls.h"

#include "platform/x11/X11Connection.h"
#include "platform/x11/X11WindowHints.h"

#include <QWindow>

namespace platform {

void allowOnlyMoving(QWindow& window)
{
    if (auto* connection = x11::X11Connection::instance()) {
        x11::allowOnlyMoving(*connection, quint32(window.winId()));
    }
}

}  // namespace platform
