#pragma once

#include <QtGlobal>

#include <cstdint>
#include <optional>

namespace platform {

// The shortcut settings store key codes and modifier masks in the keyboard numbering
// the program's settings have always used (virtual key codes, "command/shift/option/
// control" masks). This table is the one place that translates them to and from X11
// keysyms and modifier masks; the global shortcut and the shortcut recorder share it.
namespace keycodes {

// Stored modifier bits.
inline constexpr std::uint32_t commandModifier = 0x0100;
inline constexpr std::uint32_t shiftModifier = 0x0200;
inline constexpr std::uint32_t optionModifier = 0x0800;
inline constexpr std::uint32_t controlModifier = 0x1000;

// Escape's stored code. Every code below it is a key that types (letters, digits,
// punctuation, Return, Tab, Space, Backspace).
inline constexpr std::uint32_t escapeKeyCode = 53;

// The Globe/Fn key's stored code. Linux keyboards have no such key; the Right Control
// key stands in for it.
inline constexpr std::uint32_t globeKeyCode = 63;

// The X11 keysym of a stored key code, or nothing for a code this table does not know.
std::optional<quint32> keysymForKeyCode(std::uint32_t keyCode);
// The stored key code of an X11 keysym (letters in either case), or nothing.
std::optional<std::uint32_t> keyCodeForKeysym(quint32 keysym);

// Stored modifier mask -> X11 modifier state (Control, Shift, Mod1 = Alt for option,
// Mod4 = Super for command). Bits the table does not know are dropped.
quint16 x11ModifiersForMask(std::uint32_t modifiers);
// X11 modifier state -> stored mask. Caps Lock, Num Lock and the other modifiers give
// nothing.
std::uint32_t maskForX11Modifiers(quint16 state);

}  // namespace keycodes
}  // namespace platform
