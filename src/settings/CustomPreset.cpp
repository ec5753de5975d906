/*
 * Turns a preset into JSON and back, and hashes the same three fields that equality compares, so
 * equal presets hash alike.
 */
#include "settings/CustomPreset.h"

#include "settings/JsonReading.h"

namespace quillorna {

QJsonObject CustomPreset::toJson() const
{
    return QJsonObject {
        {QStringLiteral("id"), json::uuidText(id)},
        {QStringLiteral("name"), name},
        {QStringLiteral("promptText"), promptText},
    };
}

Decoded<CustomPreset> CustomPreset::fromJson(const QJsonValue& value)
{
    json::ObjectReader reader(value);
    // The fields are read before finish() runs, so it can answer with the defect instead of a
    // half-read preset.
    return reader.finish(CustomPreset {reader.uuid(QStringLiteral("id")), reader.string(QStringLiteral("name")),
        reader.string(QStringLiteral("promptText"))});
}

size_t qHash(const CustomPreset& preset, size_t seed) noexcept
{
    return qHashMulti(seed, preset.id, preset.name, preset.promptText);
}

}  // namespace quillorna
