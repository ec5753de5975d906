/*
 * Translates between keysyms and keycodes by querying the X server's keyboard mapping in a
 * blocking round trip on each call. The reply is a flat table with a fixed number of keysyms, the
 * columns, for each keycode.
 */
#include "platform/x11/KeyboardMapping.h"

#include "platform/x11/X11Connection.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace platform::x11 {

KeyboardMapping::KeyboardMapping(X11Connection& connection)
    : m_connection(connection)
{
}

std::optional<quint8> KeyboardMapping::keycodeFor(quint32 keysym) const
{
    xcb_connection_t* connection = m_connection.connection();
    const xcb_setup_t* setup = xcb_get_setup(connection);
    // Both ends count, so a range of 8 to 255 gives 248 keys, which still fits the request's 8-bit
    // count.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    const auto cookie = xcb_get_keyboard_mapping(connection, setup->min_keycode, static_cast<uint8_t>(count));
    std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&std::free)> reply(
        xcb_get_keyboard_mapping_reply(connection, cookie, nullptr), &std::free);
    if (!reply || reply->keysyms_per_keycode == 0) {
        return std::nullopt;
    }
    const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(reply.get());
    const int perKey = reply->keysyms_per_keycode;
    // Columns form the outer loop so that every key's unshifted keysym is tried before any shifted
    // one. Within a column the lowest keycode wins.
    for (int column = 0; column < perKey; ++column) {
        for (int key = 0; key < count; ++key) {
            // The keysyms of one key lie side by side: with 7 for each key, column 1 of the third
            // key is at 2 * 7 + 1 = 15.
            if (keysyms[key * perKey + column] == keysym) {
                return static_cast<quint8>(setup->min_keycode + key);
            }
        }
    }
    return std::nullopt;
}

std::optional<quint32> KeyboardMapping::unshiftedKeysym(quint8 keycode) const
{
    xcb_connection_t* connection = m_connection.connection();
    const xcb_setup_t* setup = xcb_get_setup(connection);
    // Keycodes outside the server's range are turned away here, as the server would only answer
    // them with an error.
    if (keycode < setup->min_keycode || keycode > setup->max_keycode) {
        return std::nullopt;
    }
    const auto cookie = xcb_get_keyboard_mapping(connection, keycode, 1);
    std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&std::free)> reply(
        xcb_get_keyboard_mapping_reply(connection, cookie, nullptr), &std::free);
    if (!reply || reply->keysyms_per_keycode == 0) {
        return std::nullopt;
    }
    // Only one key was asked for, so the first entry is its column 0.
    const xcb_keysym_t keysym = xcb_get_keyboard_mapping_keysyms(reply.get())[0];
    if (keysym == XCB_NO_SYMBOL) {
        return std::nullopt;
    }
    return keysym;
}

}  // namespace platform::x11
