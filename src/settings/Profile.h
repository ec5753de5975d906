#pragma once

#include "settings/AIPreset.h"
#include "settings/Decoded.h"
#include "settings/DetectionRule.h"
#include "settings/EngineChoices.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace quillorna {

// A named dictation profile: when it applies, the spoken and written language, the
// engine, live translation and language-model post-processing. A profile without rules
// is a default profile.
struct Profile {
    QUuid id;
    QString name;
    QList<DetectionRule> detectionRules;
    QString inputLanguageCode = QStringLiteral("auto");
    // "auto" means the spoken language, that is no translation.
    QString outputLanguageCode = QStringLiteral("en");
    bool translateNatively = false;
    QString tonePrompt;
    bool aiPostProcessing = false;
    // None means the global engine setting.
    std::optional<STTEngineType> engineOverride;
    // None behaves like `custom`.
    std::optional<AIPreset> aiPreset;
    std::optional<QUuid> customPresetID;

    friend bool operator==(const Profile&, const Profile&) = default;

    // The detection rule with `ruleId`, or null when the profile has none.
    DetectionRule* detectionRule(const QUuid& ruleId);
    const DetectionRule* detectionRule(const QUuid& ruleId) const;

    // Optional fields without a value leave their key out; never written as null.
    QJsonObject toJson() const;
    // Tolerant: only a defect in "id", "name", "detectionRules" or a present legacy key
    // fails; every other field falls back to its default. The legacy single-rule form
    // ("appBundleIdentifier"/"contactFilter" at the profile level) becomes one rule.
    static Decoded<Profile> fromJson(const QJsonValue& json);
};

size_t qHash(const Profile& profile, size_t seed = 0) noexcept;

}  // namespace quillorna
