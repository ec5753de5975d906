#include "settings/SettingLoadRules.h"

#include "settings/JsonList.h"
#include "settings/LossyProfile.h"
#include "settings/UnreadableList.h"

#include "platform/Log.h"

#include <cmath>
#include <limits>
#include <variant>

namespace quillorna::loadrules {
namespace {

QStringList describedAt(const QString& key, const QList<DecodeError>& defects)
{
    QStringList described;
    for (const DecodeError& defect : defects) {
        described.append(defect.inside(key).description());
    }
    return described;
}

// A stored value that cannot be read as a list at all loads as none, with a line that says so.
bool logWhenNoList(const platform::UserDefaults& defaults, const QString& key)
{
    const auto why = whyStoredValueIsNoList(defaults, key);
    if (why) {
        platform::logLine(QStringLiteral("[Quillorna][settings] WARNING: %1; the list shows empty and stays in the "
                                         "settings file as it is until it is changed")
                              .arg(why->description()));
    }
    return why.has_value();
}

}  // namespace

WhisperModelSize whisperModel(platform::UserDefaults& defaults, const QString& key)
{
    auto stored = defaults.string(key);
    if (stored == QStringLiteral("large-v3-turbo")) {
        stored = rawValue(WhisperModelSize::largeTurbo);
        defaults.setString(key, *stored);
    }
    return stored ? fromRawValue<WhisperModelSize>(*stored).value_or(WhisperModelSize::base) : WhisperModelSize::base;
}

Rule<QString> stringOr(QString whenMissing)
{
    return [whenMissing](platform::UserDefaults& defaults, const QString& key) {
        return defaults.string(key).value_or(whenMissing);
    };
}

Rule<std::optional<QString>> optionalString()
{
    return [](platform::UserDefaults& defaults, const QString& key) { return defaults.string(key); };
}

Rule<bool> boolOr(bool whenMissing)
{
    return [whenMissing](platform::UserDefaults& defaults, const QString& key) {
        return defaults.contains(key) ? defaults.boolean(key) : whenMissing;
    };
}

Rule<std::uint32_t> uint32Or(std::uint32_t fallback)
{
    constexpr auto largest = std::numeric_limits<std::uint32_t>::max();
    return [fallback](platform::UserDefaults& defaults, const QString& key) -> std::uint32_t {
        const auto stored = defaults.value(key);
        if (!stored) {
            return fallback;
        }
        // A hand-edited or foreign store may hold any number; a key code or modifier mask
        // that does not fit is meaningless, so the shortcut goes back to its default.
        if (const double* number = std::get_if<double>(&*stored)) {
            return *number >= 0 && *number <= double(largest) ? static_cast<std::uint32_t>(*number) : fallback;
        }
        const std::int64_t number = defaults.integer(key);
        return number >= 0 && number <= std::int64_t(largest) ? static_cast<std::uint32_t>(number) : fallback;
    };
}

Rule<double> positiveDoubleOr(double fallback)
{
    return [fallback](platform::UserDefaults& defaults, const QString& key) {
        const double stored = defaults.doubleValue(key);
        return std::isfinite(stored) && stored > 0 ? stored : fallback;
    };
}

Rule<double> doubleWithinOr(double minimum, double maximum, double fallback)
{
    return [=](platform::UserDefaults& defaults, const QString& key) {
        const double stored = defaults.doubleValue(key);
        return stored >= minimum && stored <= maximum ? stored : fallback;
    };
}

template <class Element> QList<Element> readableElements(platform::UserDefaults& defaults, const QString& key)
{
    if (logWhenNoList(defaults, key)) {
        return {};
    }
    const auto data = defaults.data(key);
    if (!data) {
        return {};
    }
    auto decoded = decodeLossyJsonList<Element>(*data);
    if (!decoded) {
        return {};
    }
    const LossyJsonList<Element>& list = *decoded;
    if (!list.unreadable.isEmpty()) {
        const QStringList defects = describedAt(key, list.unreadable);
        platform::logLine(QStringLiteral("[Quillorna][settings] WARNING: %1/%2 element(s) of %3 could not be read; "
                                         "they stay in the settings file as they are: %4")
                              .arg(list.unreadable.size())
                              .arg(list.unreadable.size() + list.readable.size())
                              .arg(key, defects.join(QStringLiteral("; "))));
    }
    return list.readable;
}

template QList<CustomPreset> readableElements<CustomPreset>(platform::UserDefaults&, const QString&);
template QList<GlossaryEntry> readableElements<GlossaryEntry>(platform::UserDefaults&, const QString&);

template <class Element> QStringList unreadableElements(const platform::UserDefaults& defaults, const QString& key)
{
    if (const auto whole = whyStoredValueIsNoList(defaults, key)) {
        return {QStringLiteral("%1 (the whole list): %2; it stays as it is, and a change to the list first copies it "
                               "beside the settings file")
                    .arg(key, whole->problem)};
    }
    const auto data = defaults.data(key);
    if (!data) {
        return {};
    }
    const auto decoded = decodeLossyJsonList<Element>(*data);
    if (!decoded) {
        return {};
    }
    return describedAt(key, decoded->unreadable);
}

template QStringList unreadableElements<Profile>(const platform::UserDefaults&, const QString&);
template QStringList unreadableElements<CustomPreset>(const platform::UserDefaults&, const QString&);
template QStringList unreadableElements<GlossaryEntry>(const platform::UserDefaults&, const QString&);

bool storedListCanBeAssigned(const platform::UserDefaults& defaults, const QString& key)
{
    return !whyStoredValueIsNoList(defaults, key);
}

QList<Profile> defaultProfiles()
{
    Profile profile;
    profile.id = QUuid::createUuid();
    profile.name = QStringLiteral("Default");
    profile.inputLanguageCode = QStringLiteral("auto");
    profile.outputLanguageCode = QStringLiteral("en");
    return {profile};
}

QList<Profile> profileList(platform::UserDefaults& defaults, const QString& key)
{
    if (logWhenNoList(defaults, key)) {
        return defaultProfiles();
    }
    const auto data = defaults.data(key);
    if (!data) {
        return defaultProfiles();
    }
    const auto elements = decodeLossyProfiles(*data);
    if (!elements) {
        return defaultProfiles();
    }
    QList<Profile> readable;
    for (const LossyProfile& element : *elements) {
        if (element.value) {
            readable.append(*element.value);
        }
    }
    if (readable.size() < elements->size()) {
        platform::logLine(
            QStringLiteral("[Quillorna][settings] WARNING: %1/%2 profile(s) failed to decode and were skipped")
                .arg(elements->size() - readable.size())
                .arg(elements->size()));
    }
    return readable.isEmpty() ? defaultProfiles() : readable;
}

}  // namespace quillorna::loadrules
