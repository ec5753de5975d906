#include "platform/scripted/ScriptedGlobalKeyboard.h"

namespace platform {

std::optional<QString> ScriptedGlobalKeyboard::grabCombination(
    std::uint32_t keyCode, std::uint32_t modifiers, KeyHandler handler)
{
    if (failure) {
        return failure;
    }
    registrations.push_back({true, keyCode, modifiers, false, std::move(handler)});
    return std::nullopt;
}

std::optional<QString> ScriptedGlobalKeyboard::watchKey(
    std::uint32_t keyCode, bool consumeInOwnWindows, KeyHandler handler)
{
    if (failure) {
        return failure;
    }
    registrations.push_back({false, keyCode, 0, consumeInOwnWindows, std::move(handler)});
    return std::nullopt;
}

void ScriptedGlobalKeyboard::releaseAll()
{
    registrations.clear();
    ++releaseCount;
}

void ScriptedGlobalKeyboard::send(std::uint32_t keyCode, KeyTransition transition)
{
    const std::vector<Registration> current = registrations;
    for (const Registration& registration : current) {
        if (registration.keyCode == keyCode) {
            registration.handler(transition);
        }
    }
}

}  // namespace platform
