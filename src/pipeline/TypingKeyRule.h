#pragma once

#include <QString>

#include <cstdint>

namespace quillorna {

// A key that types (a letter, digit or punctuation key, Space, Return, Tab, Backspace)
// cannot be the dictation shortcut alone or with Shift alone: the shortcut would fire, and
// take the character, each time the user types it, capitals included. Ctrl, Alt or Super
// make it a shortcut. Escape and the keys after it type nothing and may be used alone.
// Both recorders refuse such a press, and a stored one is not registered.
bool typingKeyNeedsModifier(std::uint32_t keyCode, std::uint32_t modifiers);

// What a recorder logs and shows when it refuses such a press.
inline const QString typingKeyRefusedLogLine = QStringLiteral(
    "[Murmelink] Single letter/number keys need a modifier — use F-keys or special keys for single-key shortcuts");
inline const QString typingKeyRefusedSentence
    = QStringLiteral("Add Ctrl, Alt or Super to this key, or use a key such as F5.");

// Why such a key, stored alone or with Shift by an earlier version, is not registered.
inline const QString typingKeyNotRegistered
    = QStringLiteral("A key that types, alone or with Shift, would be taken from your typing, so it is not used as "
                     "the shortcut. Choose one with Ctrl, Alt or Super.");

}  // namespace quillorna
