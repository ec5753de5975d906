#pragma once

#include "settings/Decoded.h"

#include <QHashFunctions>
#include <QJsonValue>
#include <QLatin1String>
#include <QString>
#include <QStringList>

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>

namespace quillorna {

// The stored choices are closed sets whose only persisted form is a fixed raw string per
// case. Each such enum specialises RawValueCases with its cases in declaration order:
//
//   template <> struct RawValueCases<DictationMode> {
//       static constexpr bool hasJsonForm = false;
//       static constexpr std::array table{
//           std::pair{DictationMode::toggle, std::string_view("toggle")}, ...};
//   };
//
// and gets rawValue, fromRawValue, allCases, hashing and (when hasJsonForm) JSON from the
// templates below, so no enum carries its own copy of the conversions.
template <class E> struct RawValueCases;

template <class E>
concept RawValueEnum = std::is_enum_v<E> && requires
{
    RawValueCases<E>::table;
    {
        RawValueCases<E>::hasJsonForm
        } -> std::convertible_to<bool>;
};

template <class E>
concept JsonRawValueEnum = RawValueEnum<E> && RawValueCases<E>::hasJsonForm;

template <RawValueEnum E> QString rawValue(E value)
{
    for (const auto& [candidate, raw] : RawValueCases<E>::table) {
        if (candidate == value) {
            return QString::fromLatin1(raw.data(), static_cast<qsizetype>(raw.size()));
        }
    }
    return {};
}

// Exact, case-sensitive match; never maps a near miss to a case.
template <RawValueEnum E> std::optional<E> fromRawValue(QStringView text)
{
    for (const auto& [candidate, raw] : RawValueCases<E>::table) {
        if (text == QLatin1String(raw.data(), static_cast<qsizetype>(raw.size()))) {
            return candidate;
        }
    }
    return std::nullopt;
}

template <RawValueEnum E> std::optional<E> fromRawValue(const QString& text)
{
    return fromRawValue<E>(QStringView(text));
}

namespace detail {
template <RawValueEnum E>
inline constexpr auto caseList = [] {
    constexpr auto& table = RawValueCases<E>::table;
    std::array<E, table.size()> cases {};
    for (std::size_t i = 0; i < table.size(); ++i) {
        cases[i] = table[i].first;
    }
    return cases;
}();

DecodeError unknownRawValue(const QJsonValue& json, const QStringList& rawValues);
}  // namespace detail

// All cases in declaration order.
template <RawValueEnum E> std::span<const E> allCases()
{
    return detail::caseList<E>;
}

template <RawValueEnum E> QStringList allRawValues()
{
    QStringList raws;
    for (const auto& [candidate, raw] : RawValueCases<E>::table) {
        raws.append(QString::fromLatin1(raw.data(), static_cast<qsizetype>(raw.size())));
    }
    return raws;
}

template <JsonRawValueEnum E> QJsonValue toJson(E value)
{
    return rawValue(value);
}

// Decoding a single JSON string: anything but one of the raw values is an error.
template <JsonRawValueEnum E> Decoded<E> enumFromJson(const QJsonValue& json)
{
    if (json.isString()) {
        if (const auto value = fromRawValue<E>(json.toString())) {
            return *value;
        }
    }
    return detail::unknownRawValue(json, allRawValues<E>());
}

template <RawValueEnum E> inline std::size_t qHash(E value, std::size_t seed = 0) noexcept
{
    return ::qHash(static_cast<std::underlying_type_t<E>>(value), seed);
}

}  // namespace quillorna
