/*
 * Turns one key press into a decision for the recorder, without keeping any state between presses.
 * decideHotkeyPress() sorts out modifier keys first, then keys without a key code, then Escape
 * alone, then typing keys that need a modifier; what is left is accepted. The tables and
 * keysymCharacter() serve the text shown for an accepted shortcut.
 */
#include "ui/settings/HotkeyRecording.h"

#include "pipeline/TypingKeyRule.h"
#include "platform/KeyCodeTable.h"

#include <array>
#include <utility>

namespace quillorna {
namespace {

// Numbered like the codes keyCodeForKeysym() returns, not like X keysyms.
constexpr std::array<std::pair<std::uint32_t, const char*>, 14> namedKeys {{
    {36, "↩"},
    {48, "⇥"},
    {49, "Space"},
    {51, "⌫"},
    {platform::keycodes::escapeKeyCode, "⎋"},
    {115, "Home"},
    {116, "PgUp"},
    {117, "⌦"},
    {119, "End"},
    {121, "PgDn"},
    {123, "←"},
    {124, "→"},
    {125, "↓"},
    {126, "↑"},
}};

// F1 to F20, in order.
constexpr std::array<std::uint32_t, 20> functionKeys {
    122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111, 105, 107, 113, 106, 64, 79, 80, 90};

// The order of the entries is the order of the glyphs in the display text.
constexpr std::array<std::pair<std::uint32_t, const char*>, 4> modifierGlyphs {{
    {platform::keycodes::controlModifier, "⌃"},
    {platform::keycodes::optionModifier, "⌥"},
    {platform::keycodes::shiftModifier, "⇧"},
    {platform::keycodes::commandModifier, "❖"},
}};

bool isModifierKeysym(quint32 keysym)
{
    // Shift, Control, Caps Lock, Shift Lock, Meta, Alt, Super, Hyper; the ISO level and
    // group keys (AltGr among them); Mode_switch and Num_Lock.
    return (keysym >= 0xffe1 && keysym <= 0xffee) || (keysym >= 0xfe01 && keysym <= 0xfe13) || keysym == 0xff7e
        || keysym == 0xff7f;
}

// The character a keysym stands for: Latin-1 keysyms are their own code point, Unicode
// keysyms carry it, the keypad's printable keys are 0xff80 plus their ASCII character.
std::optional<QString> keysymCharacter(quint32 keysym)
{
    // The space, 0x20, is left out: it would show as a blank, and namedKeys has a word for it.
    if ((keysym >= 0x21 && keysym <= 0x7e) || (keysym >= 0xa1 && keysym <= 0xff)) {
        return QString(QChar(char16_t(keysym)));
    }
    // For example 0x10020ac less 0x1000000 is 0x20ac, the euro sign.
    if (keysym >= 0x1000100 && keysym <= 0x110ffff) {
        const char32_t codePoint = keysym - 0x1000000;
        return QString::fromUcs4(&codePoint, 1);
    }
    // For example 0xffb7 less 0xff80 is 0x37, the digit 7.
    if ((keysym >= 0xffaa && keysym <= 0xffb9) || keysym == 0xffbd) {
        return QString(QChar(char16_t(keysym - 0xff80)));
    }
    return std::nullopt;
}

}  // namespace

std::optional<QString> hotkeyKeyName(std::uint32_t keyCode)
{
    for (const auto& [code, name] : namedKeys) {
        if (code == keyCode) {
            return QString::fromUtf8(name);
        }
    }
    for (std::size_t index = 0; index < functionKeys.size(); ++index) {
        if (functionKeys[index] == keyCode) {
            // The position gives the number: code 99 stands at index 2, so it is F3.
            return QStringLiteral("F%1").arg(index + 1);
        }
    }
    return std::nullopt;
}

HotkeyPressDecision decideHotkeyPress(const RecorderKeyPress& press)
{
    using Kind = HotkeyPressDecision::Kind;
    // This must come before the key code check, or pressing Control on the way to a combination
    // could be refused as an unusable key.
    if (press.unshiftedKeysym && isModifierKeysym(*press.unshiftedKeysym)) {
        return {Kind::ignore, std::nullopt, {}};
    }
    const std::optional<std::uint32_t> keyCode
        = press.unshiftedKeysym ? platform::keycodes::keyCodeForKeysym(*press.unshiftedKeysym) : std::nullopt;
    // A press without a keysym ends here too and is logged as 0x0. Below this point
    // unshiftedKeysym has a value.
    if (!keyCode) {
        return {Kind::refuse, std::nullopt,
            QStringLiteral("[Quillorna] This key cannot be used for the shortcut: it has no key code (keysym 0x%1)")
                .arg(press.unshiftedKeysym.value_or(0), 0, 16),
            QStringLiteral("This key cannot be used for the shortcut. Try another one.")};
    }
    const std::uint32_t modifiers = platform::keycodes::maskForX11Modifiers(press.x11State);
    // Escape with a modifier does not cancel; it goes on to the checks below.
    if (modifiers == 0 && *keyCode == platform::keycodes::escapeKeyCode) {
        return {Kind::cancel, std::nullopt, QStringLiteral("[Quillorna] Shortcut recorder: cancelled with Escape"), {}};
    }
    if (typingKeyNeedsModifier(*keyCode, modifiers)) {
        return {Kind::refuse, std::nullopt, typingKeyRefusedLogLine, typingKeyRefusedSentence};
    }
    QString display;
    for (const auto& [bit, glyph] : modifierGlyphs) {
        if (modifiers & bit) {
            display += QString::fromUtf8(glyph);
        }
    }
    // A name from the tables wins over the character, and only the character is put in upper case.
    // Control and Shift with keysym 0x74 give "⌃⇧T"; a key with neither name nor character shows
    // "?".
    display += hotkeyKeyName(*keyCode).value_or(
        keysymCharacter(*press.unshiftedKeysym).value_or(QStringLiteral("?")).toUpper());
    return {Kind::accept, RecordedShortcut {*keyCode, modifiers, display}, {}};
}

}  // namespace quillorna
