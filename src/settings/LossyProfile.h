#pragma once

#include "settings/Profile.h"

#include <QByteArray>
#include <QList>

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

}  // namespace quillorna
