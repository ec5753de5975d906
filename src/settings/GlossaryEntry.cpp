#include "settings/GlossaryEntry.h"

#include "settings/JsonReading.h"

#include <QJsonArray>

namespace quillorna {

QJsonObject GlossaryEntry::toJson() const
{
    return QJsonObject {
        {QStringLiteral("id"), json::uuidText(id)},
        {QStringLiteral("canonical"), canonical},
        {QStringLiteral("aliases"), QJsonArray::fromStringList(aliases)},
    };
}

Decoded<GlossaryEntry> GlossaryEntry::fromJson(const QJsonValue& value)
{
    const auto object = json::requireObject(value);
    if (!object) {
        return object.error();
    }
    auto id = json::requireUuid(*object, QStringLiteral("id"));
    if (!id) {
        return id.error();
    }
    auto canonical = json::requireString(*object, QStringLiteral("canonical"));
    if (!canonical) {
        return canonical.error();
    }
    auto aliases = json::requireStringArray(*object, QStringLiteral("aliases"));
    if (!aliases) {
        return aliases.error();
    }
    return GlossaryEntry {*id, std::move(canonical).value(), std::move(aliases).value()};
}

size_t qHash(const GlossaryEntry& entry, size_t seed) noexcept
{
    return qHashMulti(seed, entry.id, entry.canonical, entry.aliases);
}

}  // namespace quillorna
