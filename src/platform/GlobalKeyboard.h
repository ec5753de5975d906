#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace platform {

enum class KeyTransition { pressed, released };

// Delivered on the main thread for every press (also auto-repeated ones) and release.
using KeyHandler = std::function<void(KeyTransition)>;

// Keys seen system-wide, whichever application is in front. Key codes and modifier masks
// are the stored ones (see KeyCodeTable.h). Each call returns nothing on success or a
// sentence saying why the key could not be had.
class GlobalKeyboard
{
public:
    virtual ~GlobalKeyboard() = default;

    // Takes the key combination for this program alone: no other application sees it.
    virtual std::optional<QString> grabCombination(std::uint32_t keyCode, std::uint32_t modifiers, KeyHandler handler)
        = 0;
    // Watches one key with any modifiers without taking it from the application in front.
    // With consumeInOwnWindows, the key does not reach this program's own windows.
    virtual std::optional<QString> watchKey(std::uint32_t keyCode, bool consumeInOwnWindows, KeyHandler handler) = 0;
    // Ends every grab and watch.
    virtual void releaseAll() = 0;

    static GlobalKeyboard& shared();
};

}  // namespace platform
