#pragma once

#include <cstdint>

namespace quillorna {

// A dictation shortcut as registered: key code and modifier mask as stored; the Globe/Fn
// key's stand-in is its key code without modifiers.
struct RegisteredShortcut {
    std::uint32_t keyCode = 0;
    std::uint32_t modifiers = 0;

    friend bool operator==(const RegisteredShortcut&, const RegisteredShortcut&) = default;
};

}  // namespace quillorna
