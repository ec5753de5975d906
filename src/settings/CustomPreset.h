#pragma once

#include "settings/Decoded.h"

#include <QJsonObject>
#include <QString>
#include <QUuid>

namespace quillorna {

// A post-processing instruction written by the user; profiles point at it by id.
struct CustomPreset {
    QUuid id = QUuid::createUuid();
    QString name;
    QString promptText;

    friend bool operator==(const CustomPreset&, const CustomPreset&) = default;

    QJsonObject toJson() const;
    // Strict: every key is required with its JSON type.
    static Decoded<CustomPreset> fromJson(const QJsonValue& json);
};

size_t qHash(const CustomPreset& preset, size_t seed = 0) noexcept;

}  // namespace quillorna
