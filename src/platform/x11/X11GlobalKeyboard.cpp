#include "platform/x11/X11GlobalKeyboard.h"

#include "platform/KeyCodeTable.h"
#include "platform/x11/KeyboardMapping.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <array>
#include <cstdlib>
#include <memory>

namespace platform::x11 {
namespace {

// X counts Caps Lock and Num Lock as modifiers: a grab without them would not fire while
// either is on.
constexpr std::array<quint16, 4> lockVariants {
    0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

}  // namespace

X11GlobalKeyboard::X11GlobalKeyboard(X11Connection& connection, QObject* parent)
    : QObject(parent)
    , m_connection(connection)
{
    const xcb_query_extension_reply_t* xinput = xcb_get_extension_data(connection.connection(), &xcb_input_id);
    if (xinput && xinput->present) {
        m_xinputOpcode = xinput->major_opcode;
    }
    m_eventSubscription
        = m_connection.addEventHandler([this](xcb_generic_event_t* event) { return handleEvent(event); });
}

X11GlobalKeyboard::~X11GlobalKeyboard()
{
    releaseAll();
}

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

std::optional<QString> X11GlobalKeyboard::grabCombination(
    std::uint32_t keyCode, std::uint32_t modifiers, KeyHandler handler)
{
    QString failure;
    const std::optional<quint8> keycode = keycodeForStoredCode(keyCode, failure);
    if (!keycode) {
        return failure;
    }
    const quint16 x11Modifiers = keycodes::x11ModifiersForMask(modifiers);
    xcb_connection_t* connection = m_connection.connection();
    std::vector<quint16> taken;
    for (const quint16 locks : lockVariants) {
        // Not owner-events: every press is reported to the root window, also while one of
        // our own windows has the keyboard.
        const auto cookie = xcb_grab_key_checked(connection, 0, m_connection.rootWindow(), x11Modifiers | locks,
            *keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(
            xcb_request_check(connection, cookie), &std::free);
        if (error) {
            for (const quint16 undone : taken) {
                xcb_ungrab_key(connection, *keycode, m_connection.rootWindow(), x11Modifiers | undone);
            }
            xcb_flush(connection);
            if (error->error_code == XCB_ACCESS) {
                return QStringLiteral("Another program already uses this key combination.");
            }
            return QStringLiteral("The X server refused the key combination (error %1).").arg(error->error_code);
        }
        taken.push_back(locks);
    }
    m_grabs.push_back({*keycode, x11Modifiers, std::move(handler)});
    return std::nullopt;
}

bool X11GlobalKeyboard::selectRawKeyEvents(bool enable)
{
    struct {
        xcb_input_event_mask_t header;
        uint32_t mask;
    } selection {{XCB_INPUT_DEVICE_ALL_MASTER, 1},
        enable ? uint32_t(XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE) : 0u};
    const auto cookie = xcb_input_xi_select_events_checked(
        m_connection.connection(), m_connection.rootWindow(), 1, &selection.header);
    std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(
        xcb_request_check(m_connection.connection(), cookie), &std::free);
    return !error;
}

std::optional<QString> X11GlobalKeyboard::watchKey(std::uint32_t keyCode, bool consumeInOwnWindows, KeyHandler handler)
{
    QString failure;
    const std::optional<quint8> keycode = keycodeForStoredCode(keyCode, failure);
    if (!keycode) {
        return failure;
    }
    if (m_xinputOpcode == 0) {
        return QStringLiteral("The X server has no XInput2 extension, which watching a single key needs.");
    }
    if (!m_rawEventsSelected) {
        if (!selectRawKeyEvents(true)) {
            return QStringLiteral("The X server refused to report key events.");
        }
        m_rawEventsSelected = true;
    }
    if (consumeInOwnWindows && !m_ownWindowFilterInstalled) {
        QCoreApplication::instance()->installEventFilter(this);
        m_ownWindowFilterInstalled = true;
    }
    m_watches.push_back({*keycode, consumeInOwnWindows, std::move(handler)});
    return std::nullopt;
}

void X11GlobalKeyboard::releaseAll()
{
    xcb_connection_t* connection = m_connection.connection();
    for (const Grab& grab : m_grabs) {
        for (const quint16 locks : lockVariants) {
            xcb_ungrab_key(connection, grab.keycode, m_connection.rootWindow(), grab.modifiers | locks);
        }
    }
    m_grabs.clear();
    m_watches.clear();
    if (m_rawEventsSelected) {
        selectRawKeyEvents(false);
        m_rawEventsSelected = false;
    }
    if (m_ownWindowFilterInstalled) {
        QCoreApplication::instance()->removeEventFilter(this);
        m_ownWindowFilterInstalled = false;
    }
    xcb_flush(connection);
}

bool X11GlobalKeyboard::handleEvent(xcb_generic_event_t* event)
{
    const quint8 type = event->response_type & 0x7f;
    if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
        const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
        if (key->event != m_connection.rootWindow()) {
            return false;
        }
        for (const Grab& grab : m_grabs) {
            if (grab.keycode == key->detail) {
                // Copy: the handler may release the grab.
                const KeyHandler handler = grab.handler;
                handler(type == XCB_KEY_PRESS ? KeyTransition::pressed : KeyTransition::released);
                return true;
            }
        }
        return false;
    }
    if (type != XCB_GE_GENERIC || m_watches.empty()) {
        return false;
    }
    const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
    if (generic->extension != m_xinputOpcode
        || (generic->event_type != XCB_INPUT_RAW_KEY_PRESS && generic->event_type != XCB_INPUT_RAW_KEY_RELEASE)) {
        return false;
    }
    const auto* raw = reinterpret_cast<const xcb_input_raw_key_press_event_t*>(event);
    const KeyTransition transition
        = raw->event_type == XCB_INPUT_RAW_KEY_PRESS ? KeyTransition::pressed : KeyTransition::released;
    const std::vector<Watch> watches = m_watches;
    for (const Watch& watch : watches) {
        if (watch.keycode == raw->detail) {
            watch.handler(transition);
        }
    }
    // Raw events are only a copy; the key still goes where it was going.
    return false;
}

bool X11GlobalKeyboard::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::ShortcutOverride) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        for (const Watch& watch : m_watches) {
            if (watch.consumeInOwnWindows && key->nativeScanCode() == watch.keycode) {
                return true;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace platform::x11
