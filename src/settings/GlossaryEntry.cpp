/*
 * Turns a vocabulary term into JSON and back through ObjectReader, which remembers the first
 * defect, so the single reads need no checks here.
 */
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
    json::ObjectReader reader(value);
    // Values go into the struct by position, so this list has to keep the order of its fields.
    return reader.finish(GlossaryEntry {reader.uuid(QStringLiteral("id")), reader.string(QStringLiteral("canonical")),
        reader.stringArray(QStringLiteral("aliases"))});
}

size_t qHash(const GlossaryEntry& entry, size_t seed) noexcept
{
    return qHashMulti(seed, entry.id, entry.canonical, entry.aliases);
}

}  // namespace quillorna
