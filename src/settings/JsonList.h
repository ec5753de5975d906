#pragma once

#include "settings/Decoded.h"
#include "settings/JsonReading.h"

#include <QByteArray>
#include <QJsonArray>
#include <QList>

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

}  // namespace quillorna
