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
    const auto object = json::requireObject(value);
    if (!object) {
        return object.error();
    }
    auto id = json::requireUuid(*object, QStringLiteral("id"));
    if (!id) {
        return id.error();
    }
    auto name = json::requireString(*object, QStringLiteral("name"));
    if (!name) {
        return name.error();
    }
    auto promptText = json::requireString(*object, QStringLiteral("promptText"));
    if (!promptText) {
        return promptText.error();
    }
    return CustomPreset {*id, std::move(name).value(), std::move(promptText).value()};
}

size_t qHash(const CustomPreset& preset, size_t seed) noexcept
{
    return qHashMulti(seed, preset.id, preset.name, preset.promptText);
}

}  // namespace quillorna
