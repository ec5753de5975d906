/*
 * Plays scripted key events through PhysicalKeys and hands the transitions that come out to the
 * registered handlers. send and holdWithAutoRepeat advance a clock, feed m_keys and close the
 * batch; m_keys calls back into deliver, which picks the matching registrations. Grabs and watches
 * join that list unless a scripted refusal applies, and releaseAll empties it.
 */
#include "platform/scripted/ScriptedGlobalKeyboard.h"

namespace platform {

ScriptedGlobalKeyboard::ScriptedGlobalKeyboard()
    : m_keys([this](quint32 key, KeyTransition transition) { deliver(key, transition); })
{
}

std::optional<QString> ScriptedGlobalKeyboard::combinationFailure(std::uint32_t keyCode, std::uint32_t modifiers) const
{
    if (failure) {
        return failure;
    }
    // Key code and modifiers must both match: an entry {38, 0} refuses key 38 alone but not key 38
    // with modifiers 4.
    for (const auto& [heldKeyCode, heldModifiers] : heldElsewhere) {
        if (heldKeyCode == keyCode && heldModifiers == modifiers) {
            return heldElsewhereFailure;
        }
    }
    return std::nullopt;
}

std::optional<QString> ScriptedGlobalKeyboard::grabCombination(
    std::uint32_t keyCode, std::uint32_t modifiers, KeyHandler handler)
{
    if (auto refused = combinationFailure(keyCode, modifiers)) {
        return refused;
    }
    registrations.push_back({true, keyCode, modifiers, std::move(handler)});
    return std::nullopt;
}

std::optional<QString> ScriptedGlobalKeyboard::watchKey(std::uint32_t keyCode, KeyHandler handler)
{
    // A watch is not checked against heldElsewhere, since watching takes the key from nobody.
    if (failure) {
        return failure;
    }
    registrations.push_back({false, keyCode, 0, std::move(handler)});
    return std::nullopt;
}

std::optional<QString> ScriptedGlobalKeyboard::tryCombination(std::uint32_t keyCode, std::uint32_t modifiers)
{
    ++tryCount;
    return combinationFailure(keyCode, modifiers);
}

void ScriptedGlobalKeyboard::releaseAll()
{
    registrations.clear();
    ++releaseCount;
}

void ScriptedGlobalKeyboard::send(std::uint32_t keyCode, KeyTransition transition)
{
    m_time += 10;
    if (transition == KeyTransition::pressed) {
        m_keys.press(keyCode, m_time);
    } else if (transition == KeyTransition::released) {
        m_keys.release(keyCode, m_time);
    }
    m_keys.endOfBatch();
}

// With two repeats on a fresh object the press comes at 1010, the pairs at 1050 and 1090, and the
// last release at 1100.
void ScriptedGlobalKeyboard::holdWithAutoRepeat(std::uint32_t keyCode, int repeats)
{
    send(keyCode, KeyTransition::pressed);
    for (int repeat = 0; repeat < repeats; ++repeat) {
        // One repeat: a release and a press at the same moment, arriving together.
        m_time += 40;
        m_keys.release(keyCode, m_time);
        m_keys.press(keyCode, m_time);
        m_keys.endOfBatch();
    }
    send(keyCode, KeyTransition::released);
}

void ScriptedGlobalKeyboard::deliver(std::uint32_t keyCode, KeyTransition transition)
{
    // Iterates over a copy, because a handler may call releaseAll or register again, which would
    // invalidate iterators into registrations.
    const std::vector<Registration> current = registrations;
    for (const Registration& registration : current) {
        // A grabbed key is never told of chords, as on the desktop.
        if (registration.keyCode == keyCode && !(registration.grabbed && transition == KeyTransition::chorded)) {
            registration.handler(transition);
        }
    }
}

}  // namespace platform
