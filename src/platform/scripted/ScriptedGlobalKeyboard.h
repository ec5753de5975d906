#pragma once

#include "platform/GlobalKeyboard.h"
#include "platform/PhysicalKeys.h"

#include <utility>
#include <vector>

namespace platform {

// Records what was grabbed or watched; a test plays the keys. They travel as an X server
// sends them, through the same sorting as on the desktop: a held key's auto-repeat
// arrives as release and press pairs.
class ScriptedGlobalKeyboard : public GlobalKeyboard
{
public:
    struct Registration {
        // Grabbed (taken from every window), or watched (a modifier key, left to all).
        bool grabbed;
        std::uint32_t keyCode;
        std::uint32_t modifiers;
        KeyHandler handler;
    };

    ScriptedGlobalKeyboard();

    std::optional<QString> grabCombination(std::uint32_t keyCode, std::uint32_t modifiers, KeyHandler handler) override;
    std::optional<QString> watchKey(std::uint32_t keyCode, KeyHandler handler) override;
    void releaseAll() override;
    std::optional<QString> tryCombination(std::uint32_t keyCode, std::uint32_t modifiers) override;

    // The user presses or releases a key (any key: one nobody watches may make a chord).
    void press(std::uint32_t keyCode) { send(keyCode, KeyTransition::pressed); }
    void release(std::uint32_t keyCode) { send(keyCode, KeyTransition::released); }
    void send(std::uint32_t keyCode, KeyTransition transition);
    // The user holds a key down long enough for it to repeat `repeats` times, then lets go.
    void holdWithAutoRepeat(std::uint32_t keyCode, int repeats);

    // When set, the next registrations and tries fail with it.
    std::optional<QString> failure;
    // Keys alone (modifiers 0) or combinations (key code, modifiers) that another program
    // has grabbed.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> heldElsewhere;
    static inline const QString heldElsewhereFailure = anotherProgramHoldsTheKey;
    int tryCount = 0;
    std::vector<Registration> registrations;
    int releaseCount = 0;

private:
    std::optional<QString> combinationFailure(std::uint32_t keyCode, std::uint32_t modifiers) const;
    void deliver(std::uint32_t keyCode, KeyTransition transition);

    PhysicalKeys m_keys;
    // The X server's clock: every event after the first happens later.
    quint32 m_time = 1000;
};

}  // namespace platform
