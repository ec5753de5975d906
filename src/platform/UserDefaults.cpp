/*
 * Converts each stored value to the type a caller asks for, and passes storage troubles to a
 * handler. Every read here starts at the virtual value(), which the concrete store supplies.
 * string() and data() accept only their own kind, while the numeric and bool reads convert and
 * give zero or false for a missing key. The trouble list and its handler share one mutex, which is
 * released before the handler runs.
 */
#include "platform/UserDefaults.h"

#include <QDateTime>

#include "platform/linux/JsonFileUserDefaults.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace platform {
namespace {

// Merges lambdas into one visitor for std::visit. Callers give each kind its own lambda, so an
// exact match wins over implicit conversions such as bool to double.
template <typename... Kinds> struct Overloaded : Kinds... {
    using Kinds::operator()...;
};

// The stored value when it was written as a `Kind`; none when it is missing or of another kind.
template <typename Kind> std::optional<Kind> storedAs(const std::optional<DefaultsValue>& stored)
{
    if (stored) {
        if (const auto* held = std::get_if<Kind>(&*stored)) {
            return *held;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<QString> UserDefaults::string(const QString& key) const
{
    return storedAs<QString>(value(key));
}

std::int64_t UserDefaults::integer(const QString& key) const
{
    const auto stored = value(key);
    if (!stored) {
        return 0;
    }
    return std::visit(Overloaded {
                          [](std::int64_t number) { return number; },
                          [](bool flag) -> std::int64_t { return flag ? 1 : 0; },
                          [](double number) -> std::int64_t {
                              // Out-of-range doubles saturate instead of overflowing the cast.
                              if (!std::isfinite(number)) {
                                  return 0;
                              }
                              // This bound lies a little below 2^63 (about 9.223e18), where the
                              // cast would overflow. So 1e19 gives the largest integer, and so
                              // does 9.21e18, though it would fit.
                              if (number >= 9.2e18) {
                                  return std::numeric_limits<std::int64_t>::max();
                              }
                              if (number <= -9.2e18) {
                                  return std::numeric_limits<std::int64_t>::min();
                              }
                              return static_cast<std::int64_t>(number);
                          },
                          [](const QString& text) -> std::int64_t { return text.toLongLong(); },
                          [](const QByteArray&) -> std::int64_t { return 0; },
                      },
        *stored);
}

bool UserDefaults::boolean(const QString& key) const
{
    const auto stored = value(key);
    if (!stored) {
        return false;
    }
    return std::visit(Overloaded {
                          [](bool flag) { return flag; },
                          [](std::int64_t number) { return number != 0; },
                          [](double number) { return number != 0.0; },
                          [](const QString& text) {
                              // "YES" and "2" read as true; "0", "on" and "1.5" read as false,
                              // because toInt() gives 0 for text that is no whole number.
                              return text.compare(u"true", Qt::CaseInsensitive) == 0
                                  || text.compare(u"yes", Qt::CaseInsensitive) == 0 || text.toInt() != 0;
                          },
                          [](const QByteArray&) { return false; },
                      },
        *stored);
}

std::optional<QDateTime> UserDefaults::date(const QString& key) const
{
    const auto stored = value(key);
    // The kind is checked first because doubleValue() would also turn a bool or the text "5" into
    // a number, and so into a moment.
    if (!stored || !(std::holds_alternative<double>(*stored) || std::holds_alternative<std::int64_t>(*stored))) {
        return std::nullopt;
    }
    const double seconds = doubleValue(key);
    // The negated comparison refuses NaN along with zero and negative numbers.
    if (!(seconds > 0)) {
        return std::nullopt;
    }
    // A hand-edited moment past the last second of year 9999 reads as that second, so the
    // milliseconds always fit.
    constexpr double latestSeconds = 253402300799.0;
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::min(seconds, latestSeconds) * 1000.0));
}

void UserDefaults::setDate(const QString& key, const QDateTime& moment)
{
    // Dividing by 1000.0 keeps the milliseconds: 1500 ms is stored as 1.5, which date() multiplies
    // back.
    setDouble(key, static_cast<double>(moment.toMSecsSinceEpoch()) / 1000.0);
}

double UserDefaults::doubleValue(const QString& key) const
{
    const auto stored = value(key);
    if (!stored) {
        return 0.0;
    }
    return std::visit(Overloaded {
                          [](double number) { return number; },
                          [](std::int64_t number) { return static_cast<double>(number); },
                          [](bool flag) { return flag ? 1.0 : 0.0; },
                          [](const QString& text) { return text.toDouble(); },
                          [](const QByteArray&) { return 0.0; },
                      },
        *stored);
}

std::optional<QByteArray> UserDefaults::data(const QString& key) const
{
    return storedAs<QByteArray>(value(key));
}

ValueCopy UserDefaults::keepCopyOfValue(const QString& /*key*/)
{
    return {};
}

void UserDefaults::setOptionalString(const QString& key, const std::optional<QString>& value)
{
    // A present but empty string is stored; it does not remove the key.
    if (value) {
        setString(key, *value);
    } else {
        remove(key);
    }
}

void UserDefaults::setTroubleHandler(std::function<void(const StorageTrouble&)> handler)
{
    std::vector<StorageTrouble> earlier;
    {
        // Setting the handler and copying the list under one lock gives the new handler each
        // trouble once: either in the replay below or from reportTrouble(). The list is kept, so a
        // handler set later hears the earlier troubles again.
        std::lock_guard lock(m_troubleLock);
        m_troubleHandler = handler;
        earlier = m_troubles;
    }
    if (handler) {
        for (const StorageTrouble& trouble : earlier) {
            handler(trouble);
        }
    }
}

void UserDefaults::reportTrouble(const StorageTrouble& trouble)
{
    std::function<void(const StorageTrouble&)> handler;
    {
        std::lock_guard lock(m_troubleLock);
        m_troubles.push_back(trouble);
        handler = m_troubleHandler;
    }
    // Called on a copy outside the lock, so the handler may itself call reportTrouble() or
    // setTroubleHandler() without a deadlock.
    if (handler) {
        handler(trouble);
    }
}

UserDefaults& UserDefaults::standard()
{
    static JsonFileUserDefaults fileDefaults(JsonFileUserDefaults::standardFilePath());
    return fileDefaults;
}

}  // namespace platform
