#include "pipeline/TypingKeyRule.h"

#include "platform/KeyCodeTable.h"

namespace quillorna {

bool typingKeyNeedsModifier(std::uint32_t keyCode, std::uint32_t modifiers)
{
    // Escape ends the block of keys that type; it types nothing itself.
    return keyCode < platform::keycodes::escapeKeyCode && (modifiers & ~platform::keycodes::shiftModifier) == 0;
}

}  // namespace quillorna
