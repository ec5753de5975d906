/*
 * Reads the stored profile list, with Profile::fromJson deciding for each element whether it is
 * readable. One path logs a bad element and keeps an empty holder for it, so positions in the
 * result match the stored array; the other rewrites the data and passes bad elements through.
 */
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

QByteArray editReadableProfiles(
    const QByteArray& data, const std::function<void(qsizetype readableIndex, QJsonObject& element)>& edit)
{
    auto array = json::parseArray(data);
    if (!array) {
        return data;
    }
    QJsonArray edited;
    qsizetype readableIndex = 0;
    for (const QJsonValue& element : *array) {
        if (!Profile::fromJson(element)) {
            edited.append(element);
            continue;
        }
        QJsonObject object = element.toObject();
        // The index moves on only here, so with the second of three elements unreadable, edit sees
        // 0 and 1. It works on the stored object, so keys that Profile does not know stay unless
        // edit removes them.
        edit(readableIndex++, object);
        edited.append(object);
    }
    return json::encodeArray(edited);
}

}  // namespace quillorna
