#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace quillorna {

// The display name of a stored key code: arrows, Return, Tab, Space, Delete, Escape, the
// navigation keys and F1 to F20; nothing for every other key.
std::optional<QString> hotkeyKeyName(std::uint32_t keyCode);

// One key press as the shortcut recorder sees it: the keysym the key gives without any
// modifier in the current layout (nothing when the layout has none), and the X modifier
// state of the press.
struct RecorderKeyPress {
    std::optional<quint32> unshiftedKeysym;
    quint16 x11State = 0;
};

struct RecordedShortcut {
    std::uint32_t keyCode = 0;
    std::uint32_t modifiers = 0;
    // Modifier glyphs in the order ⌃⌥⇧❖ (Control, Alt, Shift, Super), then the key's name.
    QString display;
};

// What the recorder does with a press: ignore it (a modifier key alone is no key yet),
// refuse it with a log line and a sentence for the screen (the recorder keeps recording),
// cancel the recording (Escape alone), or accept the shortcut.
struct HotkeyPressDecision {
    enum class Kind { ignore, refuse, cancel, accept };
    Kind kind = Kind::ignore;
    std::optional<RecordedShortcut> shortcut;
    QString logLine;
    QString sentence;
};

HotkeyPressDecision decideHotkeyPress(const RecorderKeyPress& press);

}  // namespace quillorna
