#pragma once

#include "platform/KeySynthesizer.h"

#include <QString>

#include <optional>

namespace quillorna {

// The keys that paste into a window of this class (the class half of its WM_CLASS, in any
// case). Terminals take Control+V as a key of their own and paste the clipboard with
// Control+Shift+V; xterm and its kin paste only the primary selection from the keyboard,
// with Shift+Insert. Every other window, and one of no known class, gets Control+V.
platform::PasteKeys pasteKeysForWindowClass(const std::optional<QString>& windowClass);

}  // namespace quillorna
