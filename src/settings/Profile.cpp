/*
 * Stores profiles as JSON objects and reads them back with two degrees of strictness. An
 * unreadable id, name or rule refuses the whole profile, while the other members fall back to
 * their field's default or to none. fromJson takes the rules from the list, or builds one from two
 * older keys when the list is absent or null; toJson writes only the list, so an old profile
 * changes form once it is written again. The hash covers the same fields that toJson writes.
 */
#include "settings/Profile.h"

#include "settings/JsonReading.h"

#include <QJsonArray>

#include <algorithm>
#include <utility>

namespace quillorna {
namespace {

const QString idKey = QStringLiteral("id");
const QString nameKey = QStringLiteral("name");
const QString detectionRulesKey = QStringLiteral("detectionRules");
const QString legacyBundleKey = QStringLiteral("appBundleIdentifier");
const QString legacyContactKey = QStringLiteral("contactFilter");
const QString inputLanguageKey = QStringLiteral("inputLanguageCode");
const QString outputLanguageKey = QStringLiteral("outputLanguageCode");
const QString translateNativelyKey = QStringLiteral("translateNatively");
const QString tonePromptKey = QStringLiteral("tonePrompt");
const QString aiPostProcessingKey = QStringLiteral("aiPostProcessing");
const QString engineOverrideKey = QStringLiteral("engineOverride");
const QString aiPresetKey = QStringLiteral("aiPreset");
const QString customPresetIDKey = QStringLiteral("customPresetID");

bool isAbsentOrNull(const QJsonObject& object, const QString& key)
{
    const auto found = object.constFind(key);
    return found == object.constEnd() || found->isNull();
}

QString stringOr(const QJsonObject& object, const QString& key, const QString& fallback)
{
    // A missing key gives an undefined value, which is not a string, so absence, null and a wrong
    // type all end in the fallback.
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : fallback;
}

bool boolOr(const QJsonObject& object, const QString& key, bool fallback)
{
    const QJsonValue value = object.value(key);
    return value.isBool() ? value.toBool() : fallback;
}

template <RawValueEnum E> std::optional<E> optionalEnum(const QJsonObject& object, const QString& key)
{
    // Only a string is looked up; a value of another type gives none without an error.
    const QJsonValue value = object.value(key);
    return value.isString() ? fromRawValue<E>(value.toString()) : std::nullopt;
}

Decoded<QList<DetectionRule>> readRules(const QJsonValue& value)
{
    if (!value.isArray()) {
        return DecodeError {
            detectionRulesKey, QStringLiteral("expected an array but found %1").arg(json::kindName(value))};
    }
    const QJsonArray array = value.toArray();
    QList<DetectionRule> rules;
    rules.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        auto rule = DetectionRule::fromJson(array.at(i));
        if (!rule) {
            // The index goes into the path: a bad contactFilter in the second rule is reported at
            // detectionRules[1].contactFilter, and the rules already read are dropped.
            return rule.error().inside(QStringLiteral("%1[%2]").arg(detectionRulesKey).arg(i));
        }
        rules.append(std::move(rule).value());
    }
    return rules;
}

// Older versions kept one rule's fields on the profile itself. A present value that is
// not a string means the data is not what we think it is, so the profile is refused.
Decoded<QList<DetectionRule>> readLegacyRule(const QJsonObject& object)
{
    // Both parts start empty, and a key that is absent or null leaves its part so. With only a
    // bundle identifier stored, the result is one rule whose empty contact filter matches any
    // window.
    QString parts[2];
    const QString keys[2] = {legacyBundleKey, legacyContactKey};
    for (int i = 0; i < 2; ++i) {
        if (isAbsentOrNull(object, keys[i])) {
            continue;
        }
        auto text = json::requireString(object, keys[i]);
        if (!text) {
            return text.error();
        }
        parts[i] = std::move(text).value();
    }
    // Without this test a profile that never had a rule would gain an empty one.
    if (parts[0].isEmpty() && parts[1].isEmpty()) {
        return QList<DetectionRule> {};
    }
    // The id is new on each read, so reading the same old data twice gives rules that compare
    // unequal until the profile is stored in the new form.
    return QList<DetectionRule> {DetectionRule {QUuid::createUuid(), parts[0], parts[1]}};
}

}  // namespace

DetectionRule* Profile::detectionRule(const QUuid& ruleId)
{
    return const_cast<DetectionRule*>(std::as_const(*this).detectionRule(ruleId));
}

const DetectionRule* Profile::detectionRule(const QUuid& ruleId) const
{
    const auto found = std::find_if(
        detectionRules.cbegin(), detectionRules.cend(), [&](const DetectionRule& rule) { return rule.id == ruleId; });
    return found == detectionRules.cend() ? nullptr : &*found;
}

QJsonObject Profile::toJson() const
{
    QJsonArray rules;
    for (const DetectionRule& rule : detectionRules) {
        rules.append(rule.toJson());
    }
    QJsonObject object {
        {idKey, json::uuidText(id)},
        {nameKey, name},
        {detectionRulesKey, rules},
        {inputLanguageKey, inputLanguageCode},
        {outputLanguageKey, outputLanguageCode},
        {translateNativelyKey, translateNatively},
        {tonePromptKey, tonePrompt},
        {aiPostProcessingKey, aiPostProcessing},
    };
    // An unset optional is left out rather than written as null; reading takes a missing key as
    // none, so the state survives the round trip.
    if (engineOverride) {
        object.insert(engineOverrideKey, rawValue(*engineOverride));
    }
    if (aiPreset) {
        object.insert(aiPresetKey, rawValue(*aiPreset));
    }
    if (customPresetID) {
        object.insert(customPresetIDKey, json::uuidText(*customPresetID));
    }
    return object;
}

Decoded<Profile> Profile::fromJson(const QJsonValue& value)
{
    const auto object = json::requireObject(value);
    if (!object) {
        return object.error();
    }
    auto id = json::requireUuid(*object, idKey);
    if (!id) {
        return id.error();
    }
    auto name = json::requireString(*object, nameKey);
    if (!name) {
        return name.error();
    }
    // An empty array is neither absent nor null, so a profile whose rules were all removed stays
    // without rules, and older keys beside it are ignored.
    auto rules = isAbsentOrNull(*object, detectionRulesKey) ? readLegacyRule(*object)
                                                            : readRules(object->value(detectionRulesKey));
    if (!rules) {
        return rules.error();
    }

    // The fallbacks below come from this fresh profile, so changing a field's default also changes
    // what stored profiles lacking that key turn into.
    Profile profile;
    profile.id = *id;
    profile.name = std::move(name).value();
    profile.detectionRules = std::move(rules).value();
    profile.inputLanguageCode = stringOr(*object, inputLanguageKey, profile.inputLanguageCode);
    profile.outputLanguageCode = stringOr(*object, outputLanguageKey, profile.outputLanguageCode);
    profile.translateNatively = boolOr(*object, translateNativelyKey, profile.translateNatively);
    profile.tonePrompt = stringOr(*object, tonePromptKey, profile.tonePrompt);
    profile.aiPostProcessing = boolOr(*object, aiPostProcessingKey, profile.aiPostProcessing);
    profile.engineOverride = optionalEnum<STTEngineType>(*object, engineOverrideKey);
    profile.aiPreset = optionalEnum<AIPreset>(*object, aiPresetKey);
    const QJsonValue presetID = object->value(customPresetIDKey);
    // A malformed text here gives none, whereas one in id refuses the profile.
    profile.customPresetID = presetID.isString() ? json::parseUuidText(presetID.toString()) : std::nullopt;
    return profile;
}

size_t qHash(const Profile& profile, size_t seed) noexcept
{
    // None hashes as 0, a set value with seed 1. Each field hashed below has to take part in the
    // comparison too, or equal profiles could get different hashes.
    const auto optionalHash = [](const auto& optional) -> size_t { return optional ? qHash(*optional, 1) : 0; };
    return qHashMulti(seed, profile.id, profile.name, profile.detectionRules, profile.inputLanguageCode,
        profile.outputLanguageCode, profile.translateNatively, profile.tonePrompt, profile.aiPostProcessing,
        optionalHash(profile.engineOverride), optionalHash(profile.aiPreset), optionalHash(profile.customPresetID));
}

}  // namespace quillorna
