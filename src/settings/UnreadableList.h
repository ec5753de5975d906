#pragma once

#include "settings/Decoded.h"

#include <QString>

#include <optional>

namespace platform {
class UserDefaults;
}

// A stored list whose value as a whole cannot be read (a hand-edit slip in the JSON text of
// an earlier build's form, an object or a string where the array belongs) shows as empty,
// yet stays in the settings file as it stands until the user changes that list; then a copy
// of it is kept beside the file before it is replaced.
namespace quillorna {

// Why the value stored under `key` cannot be read as a list; nothing when it can or when
// nothing is stored there.
std::optional<DecodeError> whyStoredValueIsNoList(const platform::UserDefaults& defaults, const QString& key);

// Before the list under `key` is replaced: a stored value that cannot be read as a list is
// copied beside the settings file first. False, with the user told, when no copy could be
// kept: the stored value must then stay.
bool keepUnreadableListAside(platform::UserDefaults& defaults, const QString& key);

}  // namespace quillorna
