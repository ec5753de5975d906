#pragma once

#include "platform/UserDefaults.h"

#include <map>

namespace platform {

// Keeps everything in memory; for tests and as the fallback when nothing else exists.
class InMemoryUserDefaults : public UserDefaults
{
public:
    std::optional<DefaultsValue> value(const QString& key) const override;
    void setValue(const QString& key, const DefaultsValue& value) override;
    void remove(const QString& key) override;
    void synchronize() override { ++synchronizeCount; }
    // Answers as if the copy were kept, writing nothing, or refuses it with `copyFailure`.
    ValueCopy keepCopyOfValue(const QString& key) override;

    int writeCount = 0;
    int synchronizeCount = 0;
    QString copyFailure;
    const std::map<QString, DefaultsValue>& values() const { return m_values; }

private:
    std::map<QString, DefaultsValue> m_values;
};

}  // namespace platform
