#pragma once

#include "settings/Decoded.h"

#include <QJsonObject>
#include <QString>
#include <QUuid>

namespace quillorna {

// One condition under which a profile applies: the frontmost application's bundle
// identifier, optionally narrowed to windows whose title contains a contact's name.
struct DetectionRule {
    QUuid id = QUuid::createUuid();
    QString appBundleIdentifier;
    // Matched case-insensitively against the focused window title; empty matches any window.
    QString contactFilter;

    friend bool operator==(const DetectionRule&, const DetectionRule&) = default;

    QJsonObject toJson() const;
    // Strict: every key is required with its JSON type.
    static Decoded<DetectionRule> fromJson(const QJsonValue& json);
};

size_t qHash(const DetectionRule& rule, size_t seed = 0) noexcept;

}  // namespace quillorna
