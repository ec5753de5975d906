#pragma once

#include "ui/settings/HotkeyRecording.h"

class QKeyEvent;

namespace platform {
class KeyboardCapture;
}

namespace quillorna {

// A key event as a shortcut press: the key's unshifted keysym in the current layout and
// the X modifier state. An event without a native scan code (no X11, or made by a test)
// gives the keysym of the plain keys Qt names the same way and the state of its modifiers.
RecorderKeyPress keyEventPress(const QKeyEvent& key, const platform::KeyboardCapture& capture);

}  // namespace quillorna
