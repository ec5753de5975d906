#pragma once

#include "platform/UserDefaults.h"

#include <map>
#include <utility>
#include <vector>

namespace platform {

// Keeps everything in memory; for tests and as the fallback when nothing else exists.
class InMemoryUserDefaults : public UserDefaults
{
public:
    std::optional<DefaultsValue> value(const QString& key) const override;
    void setValue(const QString& key, const DefaultsValue& value) override;
    void remove(const QString& key) override;
    void synchronize() override { ++synchronizeCount; }
    // Records the copy instead of writing a file, or refuses it with `copyFailure`.
    ValueCopy keepCopyOfValue(const QString& key) override;

    int writeCount = 0;
    int synchronizeCount = 0;
    // Each copy kept: the key and the value as it stood.
    std::vector<std::pair<QString, DefaultsValue>> keptCopies;
    QString copyFailure;
    const std::map<QString, DefaultsValue>& values() const { return m_values; }

private:
    std::map<QString, DefaultsValue> m_values;
};

}  // namespace platform
