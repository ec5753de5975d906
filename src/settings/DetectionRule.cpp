/*
 * Turns a detection rule into JSON and back, and hashes it by its three fields. Both directions
 * must use the same keys, or a saved rule could not be read again.
 */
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
    json::ObjectReader reader(value);
    // Fields are filled by position; swapping the two strings would still compile.
    return reader.finish(DetectionRule {reader.uuid(QStringLiteral("id")),
        reader.string(QStringLiteral("appBundleIdentifier")), reader.string(QStringLiteral("contactFilter"))});
}

size_t qHash(const DetectionRule& rule, size_t seed) noexcept
{
    return qHashMulti(seed, rule.id, rule.appBundleIdentifier, rule.contactFilter);
}

}  // namespace quillorna
