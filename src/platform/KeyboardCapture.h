#pragma once

#include "platform/Published.h"

#include <QString>

#include <optional>

namespace platform {

// What the shortcut recorder needs of the desktop: the whole keyboard for its window
// while it records, so that key combinations other programs (or we) grabbed reach it
// instead of firing, and the key a press came from.
class KeyboardCapture
{
public:
    virtual ~KeyboardCapture() = default;

    // Takes every key press of the desktop for the window until release(); nothing on
    // success, else why the desktop refused.
    virtual std::optional<QString> grab(quintptr windowId) = 0;
    virtual void release() = 0;
    // The keysym of the key with this native scan code without any modifier, in the
    // current layout; nothing when it has none.
    virtual std::optional<quint32> unshiftedKeysym(quint32 nativeScanCode) const = 0;

    static KeyboardCapture& shared();
};

// While a shortcut is being recorded, the global shortcut does not fire: the recorder
// gets the keys. Main thread only; recordings may overlap.
namespace shortcutRecording {
[[nodiscard]] Subscription begin();
bool isActive();
}  // namespace shortcutRecording

}  // namespace platform
