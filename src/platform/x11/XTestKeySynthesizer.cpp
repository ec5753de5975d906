#include "platform/x11/XTestKeySynthesizer.h"

#include "platform/Log.h"
#include "platform/x11/KeyboardMapping.h"
#include "platform/x11/X11Connection.h"

#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

namespace platform::x11 {

XTestKeySynthesizer::XTestKeySynthesizer(X11Connection& connection, std::chrono::milliseconds longestKeyWait)
    : m_connection(connection)
    , m_keyRelease(connection)
    , m_longestKeyWait(longestKeyWait)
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

bool XTestKeySynthesizer::preparePasteShortcut(PasteKeys keys)
{
    m_pasteModifiers.clear();
    m_pasteKey = 0;
    if (!m_hasXTest) {
        return false;
    }
    std::vector<quint32> modifiers;
    quint32 key = XK_v;
    switch (keys) {
    case PasteKeys::controlV:
        modifiers = {XK_Control_L};
        break;
    case PasteKeys::controlShiftV:
        modifiers = {XK_Control_L, XK_Shift_L};
        break;
    case PasteKeys::shiftInsert:
        modifiers = {XK_Shift_L};
        key = XK_Insert;
        break;
    }
    // Looked up at each paste: the user may have switched the layout since.
    const KeyboardMapping mapping(m_connection);
    std::vector<quint8> modifierKeycodes;
    for (const quint32 modifier : modifiers) {
        const std::optional<quint8> keycode = mapping.keycodeFor(modifier);
        if (!keycode) {
            return false;
        }
        modifierKeycodes.push_back(*keycode);
    }
    const std::optional<quint8> keycode = mapping.keycodeFor(key);
    if (!keycode) {
        return false;
    }
    m_pasteModifiers = std::move(modifierKeycodes);
    m_pasteKey = *keycode;
    return true;
}

void XTestKeySynthesizer::postPasteShortcut()
{
    if (!m_hasXTest || m_pasteKey == 0) {
        return;
    }
    // The dictation often ends on the press of the shortcut, and its text can be ready
    // before the user lets go. Until then the X server sends every key to the program
    // that grabbed the shortcut, this one: the paste would never reach the window in
    // front. So it waits for the key to come up, for a moment no longer than a press.
    const KeyReleaseWait::HeldKeys held = m_keyRelease.waitUntilOnlyModifiersAreHeld(m_longestKeyWait);
    if (held.otherKeyDown) {
        logLine(QStringLiteral("[Quillorna][paste] a key is still held down; pasting anyway"));
    }
    // A modifier the user still holds from the shortcut would change the paste keys
    // (Control+V into Control+Shift+V, which most applications ignore).
    for (const quint8 keycode : held.modifiers) {
        fakeKey(keycode, false);
    }
    for (const quint8 modifier : m_pasteModifiers) {
        fakeKey(modifier, true);
    }
    fakeKey(m_pasteKey, true);
    fakeKey(m_pasteKey, false);
    for (auto modifier = m_pasteModifiers.rbegin(); modifier != m_pasteModifiers.rend(); ++modifier) {
        fakeKey(*modifier, false);
    }
    xcb_flush(m_connection.connection());
}

}  // namespace platform::x11
