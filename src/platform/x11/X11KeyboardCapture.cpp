/*
 * Takes the whole keyboard for one window and gives it back, and looks up the keysym a key has
 * without Shift. The m_grabbed flag remembers that the server granted the grab, so that release
 * acts on nothing else.
 */
#include "platform/x11/X11KeyboardCapture.h"

#include "platform/x11/KeyboardMapping.h"
#include "platform/x11/X11Connection.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace platform::x11 {

X11KeyboardCapture::X11KeyboardCapture(X11Connection& connection)
    : m_connection(connection)
{
}

std::optional<QString> X11KeyboardCapture::grab(quintptr windowId)
{
    xcb_connection_t* connection = m_connection.connection();
    // Owner events: keys for our own windows still go to them, everything else to the
    // recorder's window.
    const auto cookie = xcb_grab_keyboard(
        connection, 1, static_cast<xcb_window_t>(windowId), XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    std::unique_ptr<xcb_grab_keyboard_reply_t, decltype(&std::free)> reply(
        xcb_grab_keyboard_reply(connection, cookie, nullptr), &std::free);
    if (!reply) {
        return QStringLiteral("the X server did not answer the keyboard grab");
    }
    switch (reply->status) {
    case XCB_GRAB_STATUS_SUCCESS:
        m_grabbed = true;
        return std::nullopt;
    case XCB_GRAB_STATUS_ALREADY_GRABBED:
        return QStringLiteral("another program holds the keyboard");
    // The server grabs for a viewable window only, so the window must be shown before this call.
    case XCB_GRAB_STATUS_NOT_VIEWABLE:
        return QStringLiteral("the window is not on screen");
    case XCB_GRAB_STATUS_FROZEN:
        return QStringLiteral("the keyboard is frozen by another grab");
    default:
        return QStringLiteral("the X server refused the keyboard grab (status %1)").arg(reply->status);
    }
}

void X11KeyboardCapture::release()
{
    // The connection is shared with Qt: an ungrab without a grab of ours could end one that Qt
    // holds.
    if (!m_grabbed) {
        return;
    }
    m_grabbed = false;
    xcb_ungrab_keyboard(m_connection.connection(), XCB_CURRENT_TIME);
    // Left in the buffer, the ungrab would not reach the server and other programs would stay
    // without the keyboard.
    xcb_flush(m_connection.connection());
}

std::optional<quint32> X11KeyboardCapture::unshiftedKeysym(quint32 nativeScanCode) const
{
    // X keycodes fit in one byte; without this check 256 would become 0 in the cast below.
    if (nativeScanCode == 0 || nativeScanCode > 255) {
        return std::nullopt;
    }
    return KeyboardMapping(m_connection).unshiftedKeysym(static_cast<quint8>(nativeScanCode));
}

}  // namespace platform::x11
