#include "pipeline/TypingKeyRule.h"

#include "platform/KeyCodeTable.h"

namespace quillorna {
namespace {

// Every key code up to Escape is a key that types, or Escape itself.
constexpr std::uint32_t lastTypingKeyCode = 53;

}  // namespace

bool typingKeyNeedsModifier(std::uint32_t keyCode, std::uint32_t modifiers)
{
    return keyCode <= lastTypingKeyCode && (modifiers & ~platform::keycodes::shiftModifier) == 0;
}

}  // namespace quillorna
