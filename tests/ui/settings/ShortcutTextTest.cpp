// How a stored shortcut reads on Linux.

#include "ui/settings/ShortcutText.h"
#include "platform/KeyCodeTable.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

using namespace platform::keycodes;

TEST(ShortcutTextTest, ModifiersAndKeysAreWrittenTheLinuxWay)
{
    struct Case {
        std::uint32_t keyCode;
        std::uint32_t modifiers;
        QString shown;
    };
    const Case cases[] {
        {0x02, controlModifier | shiftModifier, "Ctrl+Shift+D"},
        {0x28, controlModifier | optionModifier, "Ctrl+Alt+K"},
        {0x0C, commandModifier, "Super+Q"},
        {0x60, 0, "F5"},
        {0x7A, 0, "F1"},
        {0x5A, shiftModifier, "Shift+F20"},
        // Every modifier, in the one order, whatever order the bits have.
        {0x31, commandModifier | shiftModifier | optionModifier | controlModifier, "Ctrl+Alt+Shift+Super+Space"},
        {0x12, shiftModifier, "Shift+1"},
        {0x2B, controlModifier, "Ctrl+,"},
        {0x35, controlModifier, "Ctrl+Escape"},
        {0x24, optionModifier, "Alt+Return"},
        {0x33, controlModifier, "Ctrl+Backspace"},
        {0x74, 0, "Page Up"},
        {0x7B, controlModifier, "Ctrl+Left"},
        {0x53, controlModifier, "Ctrl+Keypad 1"},
        {0x0A, controlModifier, "Ctrl+§"},
        // A code no table knows still shows something true.
        {0xC8, controlModifier, "Ctrl+Key 200"},
        // Bits that name no modifier add nothing.
        {0x02, controlModifier | 0x0001, "Ctrl+D"},
    };
    for (const Case& row : cases) {
        EXPECT_EQ(quillorna::shortcutText(row.keyCode, row.modifiers), row.shown) << row.shown.toStdString();
        for (const char* glyph : {"⌃", "⌥", "⇧", "⌘", "❖"}) {
            EXPECT_FALSE(quillorna::shortcutText(row.keyCode, row.modifiers).contains(QString::fromUtf8(glyph)));
        }
    }
}

}  // namespace
