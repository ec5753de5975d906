/*
 * Turns a Qt key event into the keysym and modifier state a shortcut is recorded from. The native
 * scan code decides the path: with one, the keyboard capture and the native modifiers answer;
 * without one, both values are derived from Qt's own key and modifiers.
 */
#include "ui/settings/KeyEventPress.h"

#include "platform/KeyboardCapture.h"

#include <QKeyEvent>

namespace quillorna {
namespace {

// X modifier bits of Qt's modifiers, for key events that carry no native state.
quint16 x11StateOf(Qt::KeyboardModifiers modifiers)
{
    // Bits add up as in an X event: Control with Shift gives 0x04 | 0x01 = 0x05.
    quint16 state = 0;
    if (modifiers & Qt::ShiftModifier) {
        state |= 0x01;
    }
    if (modifiers & Qt::ControlModifier) {
        state |= 0x04;
    }
    if (modifiers & Qt::AltModifier) {
        state |= 0x08;
    }
    if (modifiers & Qt::MetaModifier) {
        state |= 0x40;
    }
    return state;
}

// Without a native scan code (no X11), the keysym of the plain keys Qt names the same way.
std::optional<quint32> keysymOfQtKey(int key)
{
    // Qt names letters by their capitals, but the unshifted keysym is the small letter: Key_C is
    // 0x43 and becomes 0x63. This must precede the next range, which contains the capitals too and
    // would return them unchanged.
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        return quint32(key - Qt::Key_A + 'a');
    }
    if (key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde) {
        return quint32(key);
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F20) {
        // Function keys are consecutive in both numberings, so F5 gives 0xffbe + 4 = 0xffc2.
        return quint32(0xffbe + (key - Qt::Key_F1));
    }
    switch (key) {
    case Qt::Key_Escape:
        return 0xff1b;
    case Qt::Key_Return:
        return 0xff0d;
    case Qt::Key_Tab:
        return 0xff09;
    case Qt::Key_Backspace:
        return 0xff08;
    case Qt::Key_Shift:
        return 0xffe1;
    case Qt::Key_Control:
        return 0xffe3;
    case Qt::Key_Alt:
        return 0xffe9;
    case Qt::Key_Meta:
        return 0xffeb;
    default:
        return std::nullopt;
    }
}

}  // namespace

RecorderKeyPress keyEventPress(const QKeyEvent& key, const platform::KeyboardCapture& capture)
{
    RecorderKeyPress press;
    if (key.nativeScanCode() != 0) {
        press.unshiftedKeysym = capture.unshiftedKeysym(key.nativeScanCode());
        // An X modifier state is 16 bits wide; anything above that in Qt's wider value is dropped.
        press.x11State = static_cast<quint16>(key.nativeModifiers());
    } else {
        press.unshiftedKeysym = keysymOfQtKey(key.key());
        press.x11State = x11StateOf(key.modifiers());
    }
    return press;
}

}  // namespace quillorna
