#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace platform {

// What happened to a key. A held key's auto-repeat is never reported: one press per
// physical press, then its release. `chorded` says that another key went down while this
// one was held (it serves as a modifier, as in Control+A); it comes at most once per
// press, between the press and the release.
enum class KeyTransition { pressed, chorded, released };

// Delivered on the main thread.
using KeyHandler = std::function<void(KeyTransition)>;

// Why a key, alone or in a combination, could not be grabbed: another program holds it.
inline const QString anotherProgramHoldsTheKey = QStringLiteral("Another program already uses this key combination.");

// Keys seen system-wide, whichever application is in front. Key codes and modifier masks
// are the stored ones (see KeyCodeTable.h). Each call returns nothing on success or a
// sentence saying why the key could not be had.
class GlobalKeyboard
{
public:
    virtual ~GlobalKeyboard() = default;

    // Takes the key, with these modifiers or (modifiers 0) alone, for this program alone:
    // no window sees it, unless one of ours holds the whole keyboard (the shortcut
    // recorder, an open menu).
    virtual std::optional<QString> grabCombination(std::uint32_t keyCode, std::uint32_t modifiers, KeyHandler handler)
        = 0;
    // Watches one key with any modifiers without taking it from the application in front:
    // for a modifier key, which must keep working as one. Only a watched key is told when
    // it takes part in a chord.
    virtual std::optional<QString> watchKey(std::uint32_t keyCode, KeyHandler handler) = 0;
    // Ends every grab and watch.
    virtual void releaseAll() = 0;

    // Whether grabCombination would get the key now, without taking it or disturbing what
    // is grabbed or watched already: nothing when it would, or why not. A combination this
    // program grabbed already counts as free.
    virtual std::optional<QString> tryCombination(std::uint32_t keyCode, std::uint32_t modifiers) = 0;

    static GlobalKeyboard& shared();
};

}  // namespace platform
