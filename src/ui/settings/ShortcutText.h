#pragma once

#include <QString>

#include <cstdint>

namespace quillorna {

// A shortcut as Linux desktops write it ("Ctrl+Alt+K", "Ctrl+Shift+D", "Super+Q", "F5"),
// from its stored key code and modifier mask: the modifiers in the order Ctrl, Alt, Shift,
// Super, then the key. Every view that shows the dictation shortcut reads it from here;
// the stored shortcut string keeps its own form.
QString shortcutText(std::uint32_t keyCode, std::uint32_t modifiers);

// The name of the key alone: "K", "F5", "Space", "Page Up"; "Key 200" for a code this
// program does not know.
QString shortcutKeyName(std::uint32_t keyCode);

}  // namespace quillorna
