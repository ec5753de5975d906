/*
 * Turns a stored key code and modifier mask into readable text. A key's name is looked for first
 * in a fixed table, then worked out from its keysym, and at last written as its number, so every
 * code gets some text. The modifier names go in front, each followed by a plus sign.
 */
#include "ui/settings/ShortcutText.h"

#include "platform/KeyCodeTable.h"

#include <array>
#include <optional>
#include <utility>

namespace quillorna {
namespace {

// Keys whose keysym is no character, by stored key code.
constexpr std::pair<std::uint32_t, const char*> shortcutKeyNames[] = {
    {0x24, "Return"},
    {0x30, "Tab"},
    {0x31, "Space"},
    {0x33, "Backspace"},
    {0x35, "Escape"},
    {0x36, "Right Super"},
    {0x37, "Super"},
    {0x38, "Shift"},
    {0x39, "Caps Lock"},
    {0x3A, "Alt"},
    {0x3B, "Ctrl"},
    {0x3C, "Right Shift"},
    {0x3D, "Right Alt"},
    {platform::keycodes::globeKeyCode, "Right Ctrl"},
    {0x41, "Keypad ."},
    {0x43, "Keypad *"},
    {0x45, "Keypad +"},
    {0x47, "Num Lock"},
    {0x48, "Volume Up"},
    {0x49, "Volume Down"},
    {0x4A, "Mute"},
    {0x4B, "Keypad /"},
    {0x4C, "Keypad Enter"},
    {0x4E, "Keypad -"},
    {0x51, "Keypad ="},
    {0x52, "Keypad 0"},
    {0x53, "Keypad 1"},
    {0x54, "Keypad 2"},
    {0x55, "Keypad 3"},
    {0x56, "Keypad 4"},
    {0x57, "Keypad 5"},
    {0x58, "Keypad 6"},
    {0x59, "Keypad 7"},
    {0x5B, "Keypad 8"},
    {0x5C, "Keypad 9"},
    {0x72, "Insert"},
    {0x73, "Home"},
    {0x74, "Page Up"},
    {0x75, "Delete"},
    {0x77, "End"},
    {0x79, "Page Down"},
    {0x7B, "Left"},
    {0x7C, "Right"},
    {0x7D, "Down"},
    {0x7E, "Up"},
};

// The order here is the order in the text, whatever the values of the bits.
constexpr std::array<std::pair<std::uint32_t, const char*>, 4> modifierNames {{
    {platform::keycodes::controlModifier, "Ctrl"},
    {platform::keycodes::optionModifier, "Alt"},
    {platform::keycodes::shiftModifier, "Shift"},
    {platform::keycodes::commandModifier, "Super"},
}};

// The keysyms of F1 to F35 follow each other.
constexpr quint32 keysymF1 = 0xffbe;
// 0xffe0 - 0xffbe is 34, so the range holds 35 keys with both ends counted.
constexpr quint32 keysymF35 = 0xffe0;

}  // namespace

QString shortcutKeyName(std::uint32_t keyCode)
{
    // The table comes first, so a code listed in it keeps that name even if it also has a keysym.
    for (const auto& [code, name] : shortcutKeyNames) {
        if (code == keyCode) {
            return QString::fromUtf8(name);
        }
    }
    if (const std::optional<quint32> keysym = platform::keycodes::keysymForKeyCode(keyCode)) {
        if (*keysym >= keysymF1 && *keysym <= keysymF35) {
            // F5 has the keysym 0xffc2: 0xffc2 - 0xffbe is 4, and adding 1 gives 5.
            return QStringLiteral("F%1").arg(*keysym - keysymF1 + 1);
        }
        // Latin-1 keysyms are their own characters; letters are shown in capitals.
        if ((*keysym > 0x20 && *keysym <= 0x7e) || (*keysym >= 0xa1 && *keysym <= 0xff)) {
            // The ranges leave out the space, the control codes and the no-break space, which
            // would show as blank. The keysym 0x6b is k and becomes K.
            return QString(QChar(char16_t(*keysym))).toUpper();
        }
    }
    // Reached when the code has no keysym, or one that is neither a function key nor a visible
    // Latin-1 character.
    return QStringLiteral("Key %1").arg(keyCode);
}

QString shortcutText(std::uint32_t keyCode, std::uint32_t modifiers)
{
    QString text;
    for (const auto& [bit, name] : modifierNames) {
        // Control and shift with the K key give Ctrl+, then Shift+, then K. A mask of 0 leaves the
        // key alone, and bits outside the table add nothing.
        if (modifiers & bit) {
            text += QString::fromUtf8(name) + u'+';
        }
    }
    return text + shortcutKeyName(keyCode);
}

}  // namespace quillorna
