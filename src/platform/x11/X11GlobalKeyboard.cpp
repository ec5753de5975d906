/*
 * Maps stored key codes to X keycodes, claims them at the server and turns the resulting events
 * back into handler calls. Core key events from grabs and XInput2 raw events for watches enter
 * through handleEvent, pass through separate PhysicalKeys objects and come out in reportGrabbedKey
 * and reportWatchedKey. One timer serves both objects and lets a held-back release out. Grabs and
 * watches last until releaseAll, which also undoes the server side.
 */
#include "platform/x11/X11GlobalKeyboard.h"

#include "platform/KeyCodeTable.h"
#include "platform/x11/KeyboardMapping.h"

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>

namespace platform::x11 {
namespace {

// X counts Caps Lock and Num Lock as modifiers: a grab without them would not fire while
// either is on.
constexpr std::array<quint16, 4> lockVariants {
    0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

// The press of an auto-repeat pair leaves the server in the same write as its release, so
// it is in Qt's queue before any timer can run; a little extra covers a server that
// splits the write.
constexpr int repeatPressWaitMilliseconds = 20;

}  // namespace

X11GlobalKeyboard::X11GlobalKeyboard(X11Connection& connection, QObject* parent)
    : QObject(parent)
    , m_connection(connection)
    , m_grabbedKeys([this](quint32 keycode, KeyTransition transition) { reportGrabbedKey(keycode, transition); })
    , m_watchedKeys([this](quint32 keycode, KeyTransition transition) { reportWatchedKey(keycode, transition); })
{
    m_endOfBatch.setSingleShot(true);
    m_endOfBatch.setInterval(repeatPressWaitMilliseconds);
    connect(&m_endOfBatch, &QTimer::timeout, this, [this] {
        m_grabbedKeys.endOfBatch();
        m_watchedKeys.endOfBatch();
    });
    // The reply belongs to xcb's cache and must not be freed. The opcode picks out XInput events
    // among the generic ones; it stays 0 without the extension.
    const xcb_query_extension_reply_t* xinput = xcb_get_extension_data(connection.connection(), &xcb_input_id);
    if (xinput && xinput->present) {
        m_xinputOpcode = xinput->major_opcode;
    }
    m_eventSubscription
        = m_connection.addEventHandler([this](xcb_generic_event_t* event) { return handleEvent(event); });
}

X11GlobalKeyboard::~X11GlobalKeyboard()
{
    // The connection is Qt's and does not close with this object, so the server would keep the
    // grabs if they were not undone here.
    releaseAll();
}

// Goes from stored code to keysym to keycode, through a KeyboardMapping built for each call. Grabs
// and watches then keep the keycode. The failure text is written exactly when nothing is returned.
std::optional<quint8> X11GlobalKeyboard::keycodeForStoredCode(std::uint32_t keyCode, QString& failure) const
{
    const std::optional<quint32> keysym = keycodes::keysymForKeyCode(keyCode);
    if (!keysym) {
        failure = QStringLiteral("Key code %1 has no counterpart on a PC keyboard.").arg(keyCode);
        return std::nullopt;
    }
    const std::optional<quint8> keycode = KeyboardMapping(m_connection).keycodeFor(*keysym);
    if (!keycode) {
        failure = QStringLiteral("The current keyboard layout has no key for key code %1.").arg(keyCode);
    }
    return keycode;
}

// Makes one grab per lock variant: for Control (4) the masks are 4, 6, 20 and 22. Each request is
// checked before the next is sent, so a refusal at 20 leaves the variants of 4 and 6 in the taken
// list, and just those are undone.
std::optional<QString> X11GlobalKeyboard::grabOnServer(quint8 keycode, quint16 modifiers)
{
    xcb_connection_t* connection = m_connection.connection();
    std::vector<quint16> taken;
    for (const quint16 locks : lockVariants) {
        // Not owner-events: every press is reported to the root window, also while one of
        // our own windows has the keyboard.
        const auto cookie = xcb_grab_key_checked(connection, 0, m_connection.rootWindow(), modifiers | locks, keycode,
            XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        // Waits for the server's verdict: null means the grab was accepted, and an error is
        // allocated memory that the caller must free.
        std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(
            xcb_request_check(connection, cookie), &std::free);
        if (error) {
            for (const quint16 undone : taken) {
                xcb_ungrab_key(connection, keycode, m_connection.rootWindow(), modifiers | undone);
            }
            xcb_flush(connection);
            if (error->error_code == XCB_ACCESS) {
                return anotherProgramHoldsTheKey;
            }
            return QStringLiteral("The X server refused the key combination (error %1).").arg(error->error_code);
        }
        taken.push_back(locks);
    }
    return std::nullopt;
}

// Undoes all four variants of grabOnServer. The requests may stay in xcb's buffer, so the caller
// has to flush.
void X11GlobalKeyboard::ungrabOnServer(quint8 keycode, quint16 modifiers)
{
    for (const quint16 locks : lockVariants) {
        xcb_ungrab_key(m_connection.connection(), keycode, m_connection.rootWindow(), modifiers | locks);
    }
}

std::optional<QString> X11GlobalKeyboard::grabCombination(
    std::uint32_t keyCode, std::uint32_t modifiers, KeyHandler handler)
{
    QString failure;
    const std::optional<quint8> keycode = keycodeForStoredCode(keyCode, failure);
    if (!keycode) {
        return failure;
    }
    const quint16 x11Modifiers = keycodes::x11ModifiersForMask(modifiers);
    if (auto refused = grabOnServer(*keycode, x11Modifiers)) {
        return refused;
    }
    // Recorded after the server has agreed, so that a refused grab leaves no entry behind.
    m_grabs.push_back({*keycode, x11Modifiers, std::move(handler)});
    return std::nullopt;
}

std::optional<QString> X11GlobalKeyboard::tryCombination(std::uint32_t keyCode, std::uint32_t modifiers)
{
    QString failure;
    const std::optional<quint8> keycode = keycodeForStoredCode(keyCode, failure);
    if (!keycode) {
        return failure;
    }
    const quint16 x11Modifiers = keycodes::x11ModifiersForMask(modifiers);
    // The server lets a client repeat its own grab, so the trial below would succeed and its
    // ungrab would then take away the live one.
    const bool ours = std::any_of(m_grabs.begin(), m_grabs.end(),
        [&](const Grab& grab) { return grab.keycode == *keycode && grab.modifiers == x11Modifiers; });
    if (ours) {
        return std::nullopt;
    }
    // The server answers only a grab: the combination is taken and let go at once.
    if (auto refused = grabOnServer(*keycode, x11Modifiers)) {
        return refused;
    }
    ungrabOnServer(*keycode, x11Modifiers);
    xcb_flush(m_connection.connection());
    return std::nullopt;
}

bool X11GlobalKeyboard::selectRawKeyEvents(bool enable)
{
    // The request wants the mask words directly behind the header; the 1 is their number, in
    // 32-bit units. A selection replaces this client's earlier one for the same window and
    // devices, so a mask of 0 ends the reports.
    struct {
        xcb_input_event_mask_t header;
        uint32_t mask;
    } selection {{XCB_INPUT_DEVICE_ALL_MASTER, 1},
        enable ? uint32_t(XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE
            | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS)
               : 0u};
    const auto cookie = xcb_input_xi_select_events_checked(
        m_connection.connection(), m_connection.rootWindow(), 1, &selection.header);
    std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(
        xcb_request_check(m_connection.connection(), cookie), &std::free);
    return !error;
}

std::optional<QString> X11GlobalKeyboard::watchKey(std::uint32_t keyCode, KeyHandler handler)
{
    QString failure;
    const std::optional<quint8> keycode = keycodeForStoredCode(keyCode, failure);
    if (!keycode) {
        return failure;
    }
    if (auto missing = missingRawKeyEvents()) {
        return missing;
    }
    // One selection on the root window covers every key, so the first watch makes it and later
    // ones share it. The flag is set on success alone, so a later call tries again after a
    // refusal.
    if (!m_rawEventsSelected) {
        if (!selectRawKeyEvents(true)) {
            return QStringLiteral("The X server refused to report key events.");
        }
        m_rawEventsSelected = true;
    }
    m_watches.push_back({*keycode, std::move(handler)});
    return std::nullopt;
}

std::optional<QString> X11GlobalKeyboard::missingRawKeyEvents() const
{
    // Extension opcodes start at 128, so 0 can only be the initial value.
    if (m_xinputOpcode == 0) {
        return QStringLiteral("The X server has no XInput2 extension, which watching a single key needs.");
    }
    return std::nullopt;
}

void X11GlobalKeyboard::releaseAll()
{
    xcb_connection_t* connection = m_connection.connection();
    for (const Grab& grab : m_grabs) {
        ungrabOnServer(grab.keycode, grab.modifiers);
    }
    m_grabs.clear();
    m_watches.clear();
    m_grabbedKeys.clear();
    m_watchedKeys.clear();
    m_endOfBatch.stop();
    if (m_rawEventsSelected) {
        selectRawKeyEvents(false);
        m_rawEventsSelected = false;
    }
    xcb_flush(connection);
}

bool X11GlobalKeyboard::handleEvent(xcb_generic_event_t* event)
{
    // The top bit marks events made with SendEvent; left in, it would keep them from matching any
    // type below.
    const quint8 type = event->response_type & 0x7f;
    if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
        const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
        // Grabs report to the root window; a key event for another window is ordinary input and
        // stays with Qt.
        if (key->event != m_connection.rootWindow()) {
            return false;
        }
        const bool grabbed = std::any_of(
            m_grabs.begin(), m_grabs.end(), [&](const Grab& grab) { return grab.keycode == key->detail; });
        if (!grabbed) {
            return false;
        }
        if (type == XCB_KEY_PRESS) {
            m_grabbedKeys.press(key->detail, key->time);
        } else {
            m_grabbedKeys.release(key->detail, key->time);
        }
        // Needed after a press too: a release of another key may still be waiting.
        scheduleEndOfBatch();
        return true;
    }
    if (type == XCB_GE_GENERIC && !m_watches.empty()) {
        return handleRawEvent(reinterpret_cast<const xcb_ge_generic_event_t*>(event));
    }
    return false;
}

bool X11GlobalKeyboard::handleRawEvent(const xcb_ge_generic_event_t* event)
{
    // Extensions share the generic event type, and an event_type number has meaning only within
    // its own extension.
    if (event->extension != m_xinputOpcode) {
        return false;
    }
    // Raw key and button events share their layout up to the detail and the time.
    const auto* raw = reinterpret_cast<const xcb_input_raw_key_press_event_t*>(event);
    switch (event->event_type) {
    case XCB_INPUT_RAW_KEY_PRESS:
        m_watchedKeys.press(raw->detail, raw->time);
        break;
    case XCB_INPUT_RAW_KEY_RELEASE:
        m_watchedKeys.release(raw->detail, raw->time);
        break;
    case XCB_INPUT_RAW_BUTTON_PRESS:
        // The detail of a button event is a button number, not a keycode, so it is not passed on.
        m_watchedKeys.buttonPressed();
        break;
    default:
        return false;
    }
    scheduleEndOfBatch();
    // Raw events are only a copy; the key still goes where it was going.
    return false;
}

void X11GlobalKeyboard::scheduleEndOfBatch()
{
    // Starting a running timer restarts it: if a release is still held back when another event
    // comes 15 ms after it, the batch ends at 35 ms instead of 20.
    if (m_grabbedKeys.holdsBackARelease() || m_watchedKeys.holdsBackARelease()) {
        m_endOfBatch.start();
    }
}

void X11GlobalKeyboard::reportGrabbedKey(quint32 keycode, KeyTransition transition)
{
    for (const Grab& grab : m_grabs) {
        if (grab.keycode == keycode) {
            // Copy: the handler may release the grab.
            const KeyHandler handler = grab.handler;
            handler(transition);
            // The handler may have emptied m_grabs, so the loop must not go on.
            return;
        }
    }
}

void X11GlobalKeyboard::reportWatchedKey(quint32 keycode, KeyTransition transition)
{
    // Copy: a handler may end the watches.
    const std::vector<Watch> watches = m_watches;
    for (const Watch& watch : watches) {
        if (watch.keycode == keycode) {
            watch.handler(transition);
        }
    }
}

}  // namespace platform::x11
