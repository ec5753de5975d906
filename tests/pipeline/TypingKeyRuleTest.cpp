// Which shortcuts would take keys from the user's typing.

#include "pipeline/TypingKeyRule.h"
#include "platform/KeyCodeTable.h"

#include <gtest/gtest.h>

namespace {

using platform::keycodes::commandModifier;
using platform::keycodes::controlModifier;
using platform::keycodes::escapeKeyCode;
using platform::keycodes::optionModifier;
using platform::keycodes::shiftModifier;

// Each row gives a key code and a modifier mask, and the expected answer is true when the key
// types something while none of Ctrl, Alt or Super is held. Shift does not lift the refusal,
// because Shift+1 still puts a character into the text.
TEST(TypingKeyRuleTest, OnlyKeysThatTypeNeedCtrlAltOrSuper)
{
    struct Case {
        const char* what;
        std::uint32_t keyCode;
        std::uint32_t modifiers;
        bool refused;
    };
    // The rows stand on both sides of the edge between typing and other keys: 0x32 alone is
    // refused, while Escape and F5 (96) pass bare as well as with Shift. Adding Shift to Ctrl or
    // Alt changes nothing, as Ctrl+Shift+D shows.
    const Case cases[] = {
        {"A alone", 0x00, 0, true},
        {"Shift+A, a capital letter", 0x00, shiftModifier, true},
        {"Shift+1", 0x12, shiftModifier, true},
        {"Shift+comma", 0x2B, shiftModifier, true},
        {"Space alone", 0x31, 0, true},
        {"Return alone", 0x24, 0, true},
        {"Tab alone", 0x30, 0, true},
        {"Shift+Backspace", 0x33, shiftModifier, true},
        {"grave alone, the last key that types", 0x32, 0, true},
        {"Escape alone types nothing", escapeKeyCode, 0, false},
        {"Shift+Escape types nothing", escapeKeyCode, shiftModifier, false},
        {"F5 alone", 96, 0, false},
        {"Shift+F5", 96, shiftModifier, false},
        {"Right Control", platform::keycodes::globeKeyCode, 0, false},
        {"Ctrl+A", 0x00, controlModifier, false},
        {"Ctrl+Shift+D", 0x02, controlModifier | shiftModifier, false},
        {"Alt+Shift+1", 0x12, optionModifier | shiftModifier, false},
        {"Super+Space", 0x31, commandModifier, false},
    };
    for (const Case& c : cases) {
        // EXPECT lets the remaining rows run after a mismatch, and the streamed name tells which
        // row failed.
        EXPECT_EQ(quillorna::typingKeyNeedsModifier(c.keyCode, c.modifiers), c.refused) << c.what;
    }
}

}  // namespace
