#pragma once

#include "settings/CustomPreset.h"
#include "settings/EngineChoices.h"
#include "settings/GlossaryEntry.h"
#include "settings/Profile.h"
#include "settings/RawValueEnum.h"

#include "platform/UserDefaults.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

// How each setting is read when the settings load: which default a missing key gives and
// what a stored value that is out of range or no raw value falls back to. Loading never
// writes, except for the one rewrite of an old Whisper model name.
namespace quillorna::loadrules {

template <class T> using Rule = std::function<T(platform::UserDefaults& defaults, const QString& key)>;

// The stored raw string, or `fallback` when the key is missing or the string is no raw
// value (exact, case-sensitive match).
template <RawValueEnum E> Rule<E> enumOr(E fallback)
{
    return [fallback](platform::UserDefaults& defaults, const QString& key) {
        const auto stored = defaults.string(key);
        return stored ? fromRawValue<E>(*stored).value_or(fallback) : fallback;
    };
}

// Like enumOr(base), but an older stored spelling of the turbo size is rewritten at once.
WhisperModelSize whisperModel(platform::UserDefaults& defaults, const QString& key);

Rule<QString> stringOr(QString whenMissing);
Rule<std::optional<QString>> optionalString();
// The stored bool; `whenMissing` only when the key does not exist at all.
Rule<bool> boolOr(bool whenMissing);
// The stored number, 0 included; the fallback when the key is missing or the number does
// not fit an unsigned 32-bit value.
Rule<std::uint32_t> uint32Or(std::uint32_t fallback);
// The stored double when it is finite and greater than 0, else the fallback.
Rule<double> positiveDoubleOr(double fallback);
// The stored double when it lies in minimum...maximum, else the fallback.
Rule<double> doubleWithinOr(double minimum, double maximum, double fallback);

// The stored list read element by element: the elements that read, empty when the key is
// missing or holds no list. Elements that cannot be read are logged in one line and stay stored.
template <class Element> QList<Element> readableElements(platform::UserDefaults& defaults, const QString& key);
extern template QList<CustomPreset> readableElements<CustomPreset>(platform::UserDefaults&, const QString&);
extern template QList<GlossaryEntry> readableElements<GlossaryEntry>(platform::UserDefaults&, const QString&);

// Each stored element of the list under `key` that does not read as an Element, as
// "glossary[1].aliases: expected an array but found a string".
template <class Element> QStringList unreadableElements(const platform::UserDefaults& defaults, const QString& key);
extern template QStringList unreadableElements<Profile>(const platform::UserDefaults&, const QString&);
extern template QStringList unreadableElements<CustomPreset>(const platform::UserDefaults&, const QString&);
extern template QStringList unreadableElements<GlossaryEntry>(const platform::UserDefaults&, const QString&);

// Whether a list can be assigned without losing stored data: the key is missing, or it holds
// a list (whose unreadable elements an assignment keeps).
bool storedListCanBeAssigned(const platform::UserDefaults& defaults, const QString& key);

// The stored profiles read one by one, skipping (and logging) the unreadable ones; the
// default list when nothing readable is left.
QList<Profile> profileList(platform::UserDefaults& defaults, const QString& key);
// One "Default" profile with a fresh id; it is not written to the store.
QList<Profile> defaultProfiles();

}  // namespace quillorna::loadrules
