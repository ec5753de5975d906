#pragma once

#include <QByteArray>
#include <QString>

class QDateTime;

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

namespace platform {

// One stored value of the user defaults. Each kind stays what it was written as.
using DefaultsValue = std::variant<QString, std::int64_t, bool, double, QByteArray>;

// Trouble with the file behind the user defaults that the user must hear of: the values
// live on in memory, but what the user had or changes is not where it should be.
struct StorageTrouble {
    enum class Kind {
        // The file could not be read and was moved aside, to `path`.
        setAside,
        // The file, `path`, could not be read and could not be moved aside either.
        unreadable,
        // The system could not read the file, `path`, this time (too many open files, no
        // permission to read it): it is left as it is, and nothing is written over it until
        // the next start.
        leftUnread,
        // Nothing can be written to the folder `path`.
        cannotWrite,
        // Entries of stored lists in the file `path` could not be read; they are left out of
        // the settings and kept in the file as they stand. `reason` names each.
        entriesUnreadable,
    };
    Kind kind = Kind::setAside;
    QString path;
    // Why, as the system put it.
    QString reason;
};

// Where a copy of a stored value was kept before the value was replaced, or why none could be.
struct ValueCopy {
    // Empty for a store that keeps no file.
    QString path;
    // Empty when the copy was kept.
    QString failure;

    bool kept() const { return failure.isEmpty(); }
};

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
    // Has every earlier write made durable at once instead of with a later burst of changes.
    virtual void synchronize() = 0;
    // Where the values are kept, for a message to the user; empty when nowhere a person can look.
    virtual QString location() const { return {}; }

    // What is stored under `key` when it is of no kind a value can be read as (null, an
    // object of another shape), described for a person; nothing otherwise. Such a value is
    // kept as it stands until the key is set or removed.
    virtual std::optional<QString> unreadableValue(const QString& /*key*/) const { return std::nullopt; }
    // Keeps a copy of whatever is stored under `key`, exactly as it stands, in a new file
    // beside the store's own (never replacing one), before a value that could not be read is
    // replaced for good. A store that keeps no file keeps nothing and reports success.
    virtual ValueCopy keepCopyOfValue(const QString& key);

    // Runs `handler` for each trouble met so far, then for each new one as it is met, on
    // the thread that meets it; an empty handler stops that. The handler must not use the
    // store. A store that keeps no file meets none unless it is told to.
    void setTroubleHandler(std::function<void(const StorageTrouble&)> handler);

    // The store the running program uses.
    static UserDefaults& standard();

    // Tells the trouble handler of trouble met with the stored values; the store reports
    // its own, its readers what they find inside the values.
    void reportTrouble(const StorageTrouble& trouble);

private:
    std::mutex m_troubleLock;
    std::vector<StorageTrouble> m_troubles;
    std::function<void(const StorageTrouble&)> m_troubleHandler;
};

}  // namespace platform
