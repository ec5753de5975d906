#include "settings/UnreadableList.h"

#include "settings/JsonReading.h"

#include "platform/Log.h"
#include "platform/UserDefaults.h"

#include <variant>

namespace quillorna {
namespace {

QString kindOf(const platform::DefaultsValue& value)
{
    if (std::holds_alternative<QString>(value)) {
        return QStringLiteral("a string");
    }
    if (std::holds_alternative<bool>(value)) {
        return QStringLiteral("true or false");
    }
    return QStringLiteral("a number");
}

}  // namespace

std::optional<DecodeError> whyStoredValueIsNoList(const platform::UserDefaults& defaults, const QString& key)
{
    if (const auto unreadable = defaults.unreadableValue(key)) {
        return DecodeError {key, QStringLiteral("expected a JSON array but found ") + *unreadable};
    }
    const auto stored = defaults.value(key);
    if (!stored) {
        return std::nullopt;
    }
    if (const auto* data = std::get_if<QByteArray>(&*stored)) {
        const auto array = json::parseArray(*data);
        return array ? std::nullopt : std::optional(array.error().inside(key));
    }
    return DecodeError {key, QStringLiteral("expected a JSON array but found ") + kindOf(*stored)};
}

bool keepUnreadableListAside(platform::UserDefaults& defaults, const QString& key)
{
    if (!whyStoredValueIsNoList(defaults, key)) {
        return true;
    }
    const platform::ValueCopy copy = defaults.keepCopyOfValue(key);
    if (copy.kept()) {
        if (!copy.path.isEmpty()) {
            platform::logLine(QStringLiteral("[Quillorna][settings] The stored %1 could not be read as a list; it was "
                                             "copied to %2 before the list was changed")
                                  .arg(key, copy.path));
        }
        return true;
    }
    platform::logLine(QStringLiteral("[Quillorna][settings] The stored %1 could not be read as a list and could not be "
                                     "copied (%2); it stays in the settings file as it is, and this change of the "
                                     "list lasts only until Quillorna quits")
                          .arg(key, copy.failure));
    defaults.reportTrouble({platform::StorageTrouble::Kind::cannotWrite, defaults.location(),
        QStringLiteral("%1: %2").arg(key, copy.failure)});
    return false;
}

}  // namespace quillorna
