#pragma once

#include <QByteArray>
#include <QString>

class QDateTime;

#include <cstdint>
#include <optional>
#include <variant>

namespace platform {

// One stored value of the user defaults. Each kind stays what it was written as.
using DefaultsValue = std::variant<QString, std::int64_t, bool, double, QByteArray>;

// The user's preferences: one value per key. Reads never fail; a missing key or a value
// of another kind reads as the kind's empty value (numbers and bools convert between each
// other the way a preferences store usually does).
class UserDefaults
{
public:
    virtual ~UserDefaults() = default;

    std::optional<QString> string(const QString& key) const;
    std::int64_t integer(const QString& key) const;
    bool boolean(const QString& key) const;
    double doubleValue(const QString& key) const;
    std::optional<QByteArray> data(const QString& key) const;
    bool contains(const QString& key) const { return value(key).has_value(); }
    // A moment kept as seconds since 1970; only a stored positive number is one.
    std::optional<QDateTime> date(const QString& key) const;

    void setString(const QString& key, const QString& value) { setValue(key, value); }
    void setInteger(const QString& key, std::int64_t value) { setValue(key, value); }
    void setBool(const QString& key, bool value) { setValue(key, value); }
    void setDouble(const QString& key, double value) { setValue(key, value); }
    void setData(const QString& key, const QByteArray& value) { setValue(key, value); }
    void setDate(const QString& key, const QDateTime& moment);
    // An absent string removes the key.
    void setOptionalString(const QString& key, const std::optional<QString>& value);

    virtual std::optional<DefaultsValue> value(const QString& key) const = 0;
    virtual void setValue(const QString& key, const DefaultsValue& value) = 0;
    virtual void remove(const QString& key) = 0;
    // Makes every earlier write durable before it returns.
    virtual void synchronize() = 0;

    // The store the running program uses.
    static UserDefaults& standard();
};

}  // namespace platform
