#pragma once

#include "settings/Decoded.h"
#include "settings/JsonReading.h"

#include <QByteArray>
#include <QJsonArray>
#include <QList>

#include <optional>
#include <utility>

namespace quillorna {

// The stored form of a list: the data of one JSON array of the elements' objects.
template <class T> QByteArray encodeJsonList(const QList<T>& list)
{
    QJsonArray array;
    for (const T& element : list) {
        array.append(element.toJson());
    }
    return json::encodeArray(array);
}

// Strict: one defective element fails the whole list.
template <class T> Decoded<QList<T>> decodeJsonList(const QByteArray& data)
{
    const auto array = json::parseArray(data);
    if (!array) {
        return array.error();
    }
    QList<T> list;
    list.reserve(array->size());
    for (qsizetype i = 0; i < array->size(); ++i) {
        auto element = T::fromJson(array->at(i));
        if (!element) {
            return element.error().inside(QStringLiteral("[%1]").arg(i));
        }
        list.append(std::move(element).value());
    }
    return list;
}

// A stored list read element by element: the elements that read, and for each that does not
// why, its path beginning with its place in the array ("[1].aliases").
template <class T> struct LossyJsonList {
    QList<T> readable;
    QList<DecodeError> unreadable;
};

// Never fails on an element: one that cannot be read costs only itself.
template <class T> Decoded<LossyJsonList<T>> decodeLossyJsonList(const QByteArray& data)
{
    const auto array = json::parseArray(data);
    if (!array) {
        return array.error();
    }
    LossyJsonList<T> list;
    for (qsizetype i = 0; i < array->size(); ++i) {
        auto element = T::fromJson(array->at(i));
        if (element) {
            list.readable.append(std::move(element).value());
        } else {
            list.unreadable.append(element.error().inside(QStringLiteral("[%1]").arg(i)));
        }
    }
    return list;
}

// The stored form of `list` when `stored` is what the store holds now: every stored element
// that does not read as a T stays exactly as it stands (an entry a person mistyped, one of a
// newer version), after as many elements of `list` as there were readable ones before it, or
// at the end. Only a list it never showed can be lost by an assignment.
template <class T>
QByteArray encodeJsonListKeepingUnreadable(const QList<T>& list, const std::optional<QByteArray>& stored)
{
    QList<std::pair<qsizetype, QJsonValue>> kept;
    if (stored) {
        if (const auto array = json::parseArray(*stored)) {
            qsizetype readableBefore = 0;
            for (const QJsonValue& element : *array) {
                if (T::fromJson(element)) {
                    ++readableBefore;
                } else {
                    kept.append({readableBefore, element});
                }
            }
        }
    }
    QJsonArray array;
    auto next = kept.cbegin();
    for (qsizetype i = 0; i < list.size(); ++i) {
        for (; next != kept.cend() && next->first <= i; ++next) {
            array.append(next->second);
        }
        array.append(list[i].toJson());
    }
    for (; next != kept.cend(); ++next) {
        array.append(next->second);
    }
    return json::encodeArray(array);
}

}  // namespace quillorna
