#pragma once

#include "settings/Profile.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>

#include <functional>
#include <optional>

namespace quillorna {

// One element of the stored profile list, read so that an unreadable profile costs only
// itself: reading never fails, it logs the defect and holds no profile.
struct LossyProfile {
    std::optional<Profile> value;

    static LossyProfile fromJson(const QJsonValue& json);
};

// The stored profile list read element by element, or why the data as a whole is no
// JSON array.
Decoded<QList<LossyProfile>> decodeLossyProfiles(const QByteArray& data);

// The stored profile list with its readable elements edited in place and its unreadable
// ones kept exactly as stored: `edit` gets the object of each element that reads as a
// profile, with its position among the readable ones. The stored data as it is when it
// is no JSON array.
QByteArray editReadableProfiles(
    const QByteArray& data, const std::function<void(qsizetype readableIndex, QJsonObject& element)>& edit);

}  // namespace quillorna
