#include "platform/x11/XTestKeySynthesizer.h"

#include "platform/x11/KeyboardMapping.h"
#include "platform/x11/X11Connection.h"

#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <memory>

namespace platform::x11 {

XTestKeySynthesizer::XTestKeySynthesizer(X11Connection& connection)
    : m_connection(connection)
{
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection.connection(), &xcb_test_id);
    m_hasXTest = extension && extension->present;
}

QString XTestKeySynthesizer::whatIsMissing() const
{
    return QStringLiteral("The X server has no XTEST extension, so Quillorna cannot press Control+V for you. "
                          "Your dictations are left on the clipboard: paste them with Control+V.");
}

void XTestKeySynthesizer::fakeKey(quint8 keycode, bool press)
{
    xcb_test_fake_input(m_connection.connection(), press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME,
        XCB_WINDOW_NONE, 0, 0, 0);
}

bool XTestKeySynthesizer::preparePasteShortcut()
{
    if (!m_hasXTest) {
        return false;
    }
    // Looked up at each paste: the user may have switched the layout since.
    const KeyboardMapping mapping(m_connection);
    const std::optional<quint8> control = mapping.keycodeFor(XK_Control_L);
    const std::optional<quint8> letterV = mapping.keycodeFor(XK_v);
    if (!control || !letterV) {
        return false;
    }
    m_controlKeycode = *control;
    m_letterVKeycode = *letterV;
    return true;
}

void XTestKeySynthesizer::postPasteShortcut()
{
    if (!m_hasXTest || m_controlKeycode == 0 || m_letterVKeycode == 0) {
        return;
    }
    // A modifier the user still holds from the shortcut would turn the paste into
    // Control+Shift+V, which most applications ignore. Both questions go out together.
    xcb_connection_t* connection = m_connection.connection();
    const auto keymapCookie = xcb_query_keymap(connection);
    const auto modifiersCookie = xcb_get_modifier_mapping(connection);
    std::unique_ptr<xcb_query_keymap_reply_t, decltype(&std::free)> keymap(
        xcb_query_keymap_reply(connection, keymapCookie, nullptr), &std::free);
    std::unique_ptr<xcb_get_modifier_mapping_reply_t, decltype(&std::free)> modifiers(
        xcb_get_modifier_mapping_reply(connection, modifiersCookie, nullptr), &std::free);
    if (keymap && modifiers) {
        const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(modifiers.get());
        const int count = xcb_get_modifier_mapping_keycodes_length(modifiers.get());
        for (int index = 0; index < count; ++index) {
            const quint8 keycode = codes[index];
            if (keycode != 0 && (keymap->keys[keycode / 8] & (1 << (keycode % 8)))) {
                fakeKey(keycode, false);
            }
        }
    }
    fakeKey(m_controlKeycode, true);
    fakeKey(m_letterVKeycode, true);
    fakeKey(m_letterVKeycode, false);
    fakeKey(m_controlKeycode, false);
    xcb_flush(connection);
}

}  // namespace platform::x11
