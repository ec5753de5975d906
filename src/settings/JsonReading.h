#pragma once

#include "settings/Decoded.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace quillorna::json {

// Canonical 36-character UUID text with upper-case letters.
QString uuidText(const QUuid& uuid);
// Accepts exactly five hyphen-separated groups of 8, 4, 4, 4 and 12 hexadecimal digits,
// in either case (no braces, no surrounding blanks).
std::optional<QUuid> parseUuidText(QStringView text);

// "a string", "a number", ... for error messages.
QString kindName(const QJsonValue& value);

Decoded<QJsonObject> requireObject(const QJsonValue& value);

// Required members: a missing key, null or a value of another JSON type is an error
// whose path is the key.
Decoded<QString> requireString(const QJsonObject& object, const QString& key);
Decoded<QUuid> requireUuid(const QJsonObject& object, const QString& key);
Decoded<QStringList> requireStringArray(const QJsonObject& object, const QString& key);
Decoded<QJsonArray> requireArray(const QJsonObject& object, const QString& key);

// Whole stored documents.
Decoded<QJsonArray> parseArray(const QByteArray& data);
QByteArray encodeArray(const QJsonArray& array);

}  // namespace quillorna::json
