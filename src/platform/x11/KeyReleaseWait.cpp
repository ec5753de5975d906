/*
 * Finds out which keys are held and blocks until only modifiers are left or a time limit passes. A
 * wait first asks on the shared connection and opens its own only if another key is down. It then
 * selects raw key releases there and uses each one merely as a signal to ask for the whole key
 * state again. Afterwards the selection is undone and the event queue emptied, so that the
 * connection can be kept for the next wait.
 */
#include "platform/x11/KeyReleaseWait.h"

#include "platform/Log.h"
#include "platform/x11/X11Connection.h"

#include <X11/Xlib.h>
#include <xcb/xinput.h>

#include <poll.h>

#include <bitset>
#include <cerrno>
#include <cstdlib>
#include <memory>

namespace platform::x11 {
namespace {

// xcb allocates replies and errors with malloc, so they must be released with free and not delete.
template <typename Reply> using ReplyPointer = std::unique_ptr<Reply, decltype(&std::free)>;

}  // namespace

KeyReleaseWait::KeyReleaseWait(X11Connection& connection)
    : m_shared(connection)
{
}

KeyReleaseWait::~KeyReleaseWait()
{
    if (m_connection) {
        xcb_disconnect(m_connection);
    }
}

bool KeyReleaseWait::open()
{
    if (m_opened) {
        return m_connection != nullptr;
    }
    // Set before the attempt, so a failed one is not repeated: later calls return false at once.
    m_opened = true;
    // The display the shared connection talks to, whatever DISPLAY says now.
    const char* display = m_shared.display() ? DisplayString(m_shared.display()) : nullptr;
    int screen = 0;
    xcb_connection_t* connection = xcb_connect(display, &screen);
    if (xcb_connection_has_error(connection)) {
        // xcb_connect returns an object even on failure, and that too has to be released with
        // xcb_disconnect.
        xcb_disconnect(connection);
        logLine(QStringLiteral("[Quillorna][paste] cannot open a second connection to the X server"));
        return false;
    }
    // Belongs to the connection's own cache, so it is not freed here and must not be read after
    // xcb_disconnect.
    const xcb_query_extension_reply_t* xinput = xcb_get_extension_data(connection, &xcb_input_id);
    // Raw events reach every client that asks for them, also while another client holds a
    // grab on the keyboard, from version 2.1 of the extension on.
    ReplyPointer<xcb_input_xi_query_version_reply_t> version(
        xcb_input_xi_query_version_reply(connection, xcb_input_xi_query_version(connection, 2, 2), nullptr),
        &std::free);
    if (!xinput || !xinput->present || !version || (version->major_version == 2 && version->minor_version < 1)) {
        xcb_disconnect(connection);
        logLine(QStringLiteral("[Quillorna][paste] the X server cannot report key releases (no XInput 2.1)"));
        return false;
    }
    m_connection = connection;
    m_xinputOpcode = xinput->major_opcode;
    // Window ids are valid across the whole server, so the root known to the shared connection can
    // be used on this one.
    m_root = m_shared.rootWindow();
    return true;
}

bool KeyReleaseWait::selectKeyReleases(bool enable)
{
    // The request expects the mask words directly behind the header, which is why both sit in one
    // struct; the 1 is the number of 32-bit words. A mask of 0 ends the selection.
    struct {
        xcb_input_event_mask_t header;
        uint32_t mask;
    } selection {{XCB_INPUT_DEVICE_ALL_MASTER, 1}, enable ? uint32_t(XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE) : 0u};
    const auto cookie = xcb_input_xi_select_events_checked(m_connection, m_root, 1, &selection.header);
    ReplyPointer<xcb_generic_error_t> error(xcb_request_check(m_connection, cookie), &std::free);
    return !error;
}

KeyReleaseWait::HeldKeys KeyReleaseWait::heldKeys(xcb_connection_t* connection)
{
    // Both questions go out together.
    const auto keymapCookie = xcb_query_keymap(connection);
    const auto modifiersCookie = xcb_get_modifier_mapping(connection);
    ReplyPointer<xcb_query_keymap_reply_t> keymap(
        xcb_query_keymap_reply(connection, keymapCookie, nullptr), &std::free);
    ReplyPointer<xcb_get_modifier_mapping_reply_t> modifiers(
        xcb_get_modifier_mapping_reply(connection, modifiersCookie, nullptr), &std::free);
    HeldKeys held;
    // Without both answers the result is the default one: no modifiers and no other key down,
    // which also ends a running wait.
    if (!keymap || !modifiers) {
        return held;
    }
    // The keymap has one bit for each keycode: keycode 38 is bit 6 of byte 4.
    const auto isDown = [&](quint8 keycode) { return (keymap->keys[keycode / 8] & (1 << (keycode % 8))) != 0; };
    std::bitset<256> isModifier;
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(modifiers.get());
    const int count = xcb_get_modifier_mapping_keycodes_length(modifiers.get());
    for (int index = 0; index < count; ++index) {
        const quint8 keycode = codes[index];
        // Keycode 0 marks an unused slot. A key can be listed under several modifiers, and the
        // bitset keeps it from being added twice.
        if (keycode != 0 && !isModifier[keycode]) {
            isModifier[keycode] = true;
            if (isDown(keycode)) {
                held.modifiers.push_back(keycode);
            }
        }
    }
    // X keycodes start at 8. The counter is an int because a quint8 could never reach 256 and end
    // the loop.
    for (int keycode = 8; keycode < 256; ++keycode) {
        if (!isModifier[size_t(keycode)] && isDown(quint8(keycode))) {
            held.otherKeyDown = true;
            break;
        }
    }
    return held;
}

KeyReleaseWait::HeldKeys KeyReleaseWait::waitUntilOnlyModifiersAreHeld(std::chrono::milliseconds longest)
{
    HeldKeys held = heldKeys(m_shared.connection());
    // If the connection or the selection fails, the state just read is returned without waiting,
    // with otherKeyDown still true.
    if (!held.otherKeyDown || !open() || !selectKeyReleases(true)) {
        return held;
    }
    // Asked again after the releases were selected: a key that came up in between is
    // either up in this answer or reported as an event after it.
    const auto deadline = std::chrono::steady_clock::now() + longest;
    held = heldKeys(m_connection);
    // Several keys may be down, so one release need not end the wait. After the deadline the last
    // state read is returned, possibly with otherKeyDown still set.
    while (held.otherKeyDown && waitForKeyRelease(deadline)) {
        held = heldKeys(m_connection);
    }
    // Must precede the loop below: the checked request waits for the server, so releases reported
    // before the change are already queued when the loop empties the queue.
    selectKeyReleases(false);
    // Releases that came before the selection was undone.
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
        std::free(event);
    }
    if (xcb_connection_has_error(m_connection)) {
        // The server closed it: the next wait opens a new one.
        xcb_disconnect(m_connection);
        // Both fields are reset together: the null pointer keeps the destructor from disconnecting
        // twice, and the cleared flag lets open() try again.
        m_connection = nullptr;
        m_opened = false;
    }
    return held;
}

bool KeyReleaseWait::waitForKeyRelease(std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        // Events the replies brought along are already read from the socket.
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
            // The mask removes the bit that marks events sent by other clients. Extensions share
            // the generic event type, so the opcode and the event type must match too; the casts
            // are valid only after the first test.
            const bool isRelease = (event->response_type & 0x7f) == XCB_GE_GENERIC
                && reinterpret_cast<xcb_ge_generic_event_t*>(event)->extension == m_xinputOpcode
                && reinterpret_cast<xcb_ge_generic_event_t*>(event)->event_type == XCB_INPUT_RAW_KEY_RELEASE;
            std::free(event);
            if (isRelease) {
                return true;
            }
        }
        if (xcb_connection_has_error(m_connection)) {
            return false;
        }
        // Rounded up so that 0.4 ms left still waits 1 ms and does not count as over. Once the
        // deadline has passed, the result is 0 or less.
        const auto left
            = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            return false;
        }
        pollfd socket {xcb_get_file_descriptor(m_connection), POLLIN, 0};
        // After a signal or a timeout the loop goes round again, and the time left is worked out
        // anew.
        if (::poll(&socket, 1, int(left)) < 0 && errno != EINTR) {
            return false;
        }
    }
}

}  // namespace platform::x11
