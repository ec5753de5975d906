#pragma once

#include "settings/JsonList.h"
#include "settings/RawValueEnum.h"
#include "settings/UnreadableList.h"

#include "platform/Published.h"
#include "platform/UserDefaults.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace quillorna {

// How each kind of setting value is written to the user defaults: enumerations as their
// raw strings, lists as the data of a JSON array, everything else as the store's own kind.
inline void writeStoredForm(platform::UserDefaults& defaults, const QString& key, bool value)
{
    defaults.setBool(key, value);
}
inline void writeStoredForm(platform::UserDefaults& defaults, const QString& key, double value)
{
    defaults.setDouble(key, value);
}
inline void writeStoredForm(platform::UserDefaults& defaults, const QString& key, std::uint32_t value)
{
    defaults.setInteger(key, value);
}
inline void writeStoredForm(platform::UserDefaults& defaults, const QString& key, const QString& value)
{
    defaults.setString(key, value);
}
// Absence removes the key.
inline void writeStoredForm(platform::UserDefaults& defaults, const QString& key, const std::optional<QString>& value)
{
    defaults.setOptionalString(key, value);
}
template <RawValueEnum E> void writeStoredForm(platform::UserDefaults& defaults, const QString& key, E value)
{
    defaults.setString(key, rawValue(value));
}
// Stored elements that could not be read stay stored: they were never shown, so no edit
// of the list can have meant to drop them. A stored value that is no list at all is copied
// beside the file before it is replaced, and stays when it cannot be copied.
template <class Element>
void writeStoredForm(platform::UserDefaults& defaults, const QString& key, const QList<Element>& list)
{
    if (keepUnreadableListAside(defaults, key)) {
        defaults.setData(key, encodeJsonListKeepingUnreadable(list, defaults.data(key)));
    }
}

enum class Synchronize { no, yes };

// One persisted, published setting: its key, how it is read at load (default and
// fallbacks), whether a write is forced to disk, and what else an assignment does.
template <class T> class Setting
{
public:
    using LoadRule = std::function<T(platform::UserDefaults& defaults, const QString& key)>;
    using Effect = std::function<void(const T& newValue)>;

    Setting(const char* key, LoadRule loadRule, Synchronize synchronize = Synchronize::no, Effect effect = {})
        : m_key(QString::fromLatin1(key))
        , m_loadRule(std::move(loadRule))
        , m_synchronize(synchronize)
        , m_effect(std::move(effect))
    {
    }

    const QString& key() const { return m_key; }
    const T& value() const { return m_published.value(); }

    // Reads the stored value without telling anyone and without any effect.
    void load(platform::UserDefaults& defaults) { m_published.setWithoutPublishing(m_loadRule(defaults, m_key)); }

    // Subscribers hear the value before it is stored; then it is written, forced to disk
    // where this setting asks for it, and the setting's own effect runs. Equal values go
    // the whole way too: views rely on every assignment being persisted.
    void assign(T newValue, platform::UserDefaults& defaults)
    {
        m_published.assign(std::move(newValue));
        writeStoredForm(defaults, m_key, m_published.value());
        finishAssignment(defaults);
    }

    // Like assign(), but `storedForm` is written: for a value whose stored form keeps parts
    // that the value itself does not hold (stored elements that could not be read).
    void assign(T newValue, platform::UserDefaults& defaults, const platform::DefaultsValue& storedForm)
    {
        m_published.assign(std::move(newValue));
        defaults.setValue(m_key, storedForm);
        finishAssignment(defaults);
    }

    [[nodiscard]] platform::Subscription subscribe(std::function<void(const T&)> subscriber)
    {
        return m_published.subscribe(std::move(subscriber));
    }

private:
    void finishAssignment(platform::UserDefaults& defaults)
    {
        if (m_synchronize == Synchronize::yes) {
            defaults.synchronize();
        }
        if (m_effect) {
            m_effect(m_published.value());
        }
    }

    QString m_key;
    LoadRule m_loadRule;
    Synchronize m_synchronize;
    Effect m_effect;
    platform::Published<T> m_published;
};

}  // namespace quillorna
