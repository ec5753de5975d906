#include "platform/PhysicalKeys.h"

#include <vector>

namespace platform {

PhysicalKeys::PhysicalKeys(Report report)
    : m_report(std::move(report))
{
}

void PhysicalKeys::press(quint32 key, quint32 time)
{
    if (m_heldRelease && m_heldRelease->key == key && m_heldRelease->time == time) {
        // The release and this press are one auto-repeat: the key never went up.
        m_heldRelease.reset();
        return;
    }
    reportHeldRelease();
    if (!m_down.insert(key).second) {
        // A repeat in the detectable form: a press of a key that is down.
        return;
    }
    chordHeldKeysExcept(key);
    m_report(key, KeyTransition::pressed);
}

void PhysicalKeys::buttonPressed()
{
    reportHeldRelease();
    chordHeldKeysExcept(std::nullopt);
}

void PhysicalKeys::chordHeldKeysExcept(std::optional<quint32> pressed)
{
    // Copied: a report may clear the keys.
    const std::vector<quint32> held(m_down.begin(), m_down.end());
    for (const quint32 other : held) {
        if (other != pressed && m_chorded.insert(other).second) {
            m_report(other, KeyTransition::chorded);
        }
    }
}

void PhysicalKeys::release(quint32 key, quint32 time)
{
    reportHeldRelease();
    if (!m_down.contains(key)) {
        // Went down before we looked (or is a stray): there is no press to end.
        return;
    }
    m_heldRelease = Release {key, time};
}

void PhysicalKeys::endOfBatch()
{
    reportHeldRelease();
}

void PhysicalKeys::clear()
{
    m_down.clear();
    m_chorded.clear();
    m_heldRelease.reset();
}

void PhysicalKeys::reportHeldRelease()
{
    if (!m_heldRelease) {
        return;
    }
    const quint32 key = std::exchange(m_heldRelease, std::nullopt)->key;
    m_down.erase(key);
    m_chorded.erase(key);
    m_report(key, KeyTransition::released);
}

}  // namespace platform
