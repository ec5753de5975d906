#include "settings/LossyProfile.h"

#include "settings/JsonReading.h"

#include "platform/Log.h"

#include <QJsonArray>

namespace quillorna {

LossyProfile LossyProfile::fromJson(const QJsonValue& json)
{
    auto profile = Profile::fromJson(json);
    if (!profile) {
        platform::logLine(
            QStringLiteral("[Quillorna][settings] Profile decode failed (skipped): ") + profile.error().description());
        return {};
    }
    return {std::move(profile).value()};
}

Decoded<QList<LossyProfile>> decodeLossyProfiles(const QByteArray& data)
{
    const auto array = json::parseArray(data);
    if (!array) {
        return array.error();
    }
    QList<LossyProfile> elements;
    elements.reserve(array->size());
    for (const QJsonValue& element : *array) {
        elements.append(LossyProfile::fromJson(element));
    }
    return elements;
}

}  // namespace quillorna
