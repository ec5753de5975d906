/*
 * Serves settings from a map and counts the writes, so that a test can check how often its subject
 * saved.
 */
#include "platform/scripted/InMemoryUserDefaults.h"

namespace platform {

std::optional<DefaultsValue> InMemoryUserDefaults::value(const QString& key) const
{
    const auto found = m_values.find(key);
    if (found == m_values.end()) {
        // Distinguishes a key never set from one holding an empty value.
        return std::nullopt;
    }
    return found->second;
}

void InMemoryUserDefaults::setValue(const QString& key, const DefaultsValue& value)
{
    ++writeCount;
    m_values[key] = value;
}

void InMemoryUserDefaults::remove(const QString& key)
{
    // Counts as a write even when the key was absent.
    ++writeCount;
    m_values.erase(key);
}

ValueCopy InMemoryUserDefaults::keepCopyOfValue(const QString&)
{
    if (!copyFailure.isEmpty()) {
        return {.failure = copyFailure};
    }
    return {};
}

}  // namespace platform
