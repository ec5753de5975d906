#pragma once

#include "platform/GlobalKeyboard.h"

#include <vector>

namespace platform {

// Records what was grabbed or watched; a test presses the keys.
class ScriptedGlobalKeyboard : public GlobalKeyboard
{
public:
    struct Registration {
        bool isCombination;
        std::uint32_t keyCode;
        std::uint32_t modifiers;
        bool consumeInOwnWindows;
        KeyHandler handler;
    };

    std::optional<QString> grabCombination(std::uint32_t keyCode, std::uint32_t modifiers, KeyHandler handler) override;
    std::optional<QString> watchKey(std::uint32_t keyCode, bool consumeInOwnWindows, KeyHandler handler) override;
    void releaseAll() override;

    // Sends the transition to every registration of the key.
    void press(std::uint32_t keyCode) { send(keyCode, KeyTransition::pressed); }
    void release(std::uint32_t keyCode) { send(keyCode, KeyTransition::released); }
    void send(std::uint32_t keyCode, KeyTransition transition);

    // When set, the next registrations fail with it.
    std::optional<QString> failure;
    std::vector<Registration> registrations;
    int releaseCount = 0;
};

}  // namespace platform
