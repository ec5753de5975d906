#include "settings/DetectionRule.h"

#include "settings/JsonReading.h"

namespace quillorna {

QJsonObject DetectionRule::toJson() const
{
    return QJsonObject {
        {QStringLiteral("id"), json::uuidText(id)},
        {QStringLiteral("appBundleIdentifier"), appBundleIdentifier},
        {QStringLiteral("contactFilter"), contactFilter},
    };
}

Decoded<DetectionRule> DetectionRule::fromJson(const QJsonValue& value)
{
    const auto object = json::requireObject(value);
    if (!object) {
        return object.error();
    }
    auto id = json::requireUuid(*object, QStringLiteral("id"));
    if (!id) {
        return id.error();
    }
    auto bundle = json::requireString(*object, QStringLiteral("appBundleIdentifier"));
    if (!bundle) {
        return bundle.error();
    }
    auto contact = json::requireString(*object, QStringLiteral("contactFilter"));
    if (!contact) {
        return contact.error();
    }
    return DetectionRule {*id, std::move(bundle).value(), std::move(contact).value()};
}

size_t qHash(const DetectionRule& rule, size_t seed) noexcept
{
    return qHashMulti(seed, rule.id, rule.appBundleIdentifier, rule.contactFilter);
}

}  // namespace quillorna
