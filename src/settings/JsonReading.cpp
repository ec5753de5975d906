/*
 * Holds the strict checks that settings types read their JSON with. The functions for members
 * return the value or a DecodeError whose path names the key, and they build on one another:
 * requireUuid starts from requireString, requireStringArray from requireArray. ObjectReader chains
 * such reads and keeps the first error until finish() is called. parseArray and encodeArray are
 * the way in and out for whole stored lists, and unknownRawValue words the error for enum texts.
 */
#include "settings/JsonReading.h"

#include "settings/RawValueEnum.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace quillorna::json {
namespace {

DecodeError missing(const QString& key)
{
    return {key, QStringLiteral("the key is missing")};
}

DecodeError wrongKind(const QString& key, const QJsonValue& found, const QString& expected)
{
    // A single arg call fills both places at once, so a percent sign in the first text is not
    // taken for a placeholder.
    return {key, QStringLiteral("expected %1 but found %2").arg(expected, kindName(found))};
}

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

}  // namespace

QString uuidText(const QUuid& uuid)
{
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> parseUuidText(QStringView text)
{
    if (text.size() != 36) {
        return std::nullopt;
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The hyphen places follow from the group lengths: 8 digits fill 0 to 7, so the first
        // hyphen is at 8; each group of 4 then puts the next at 13, 18 and 23, and the last 12
        // digits end at 35.
        const bool hyphenPlace = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphenPlace ? text[i] != u'-' : !isHexDigit(text[i])) {
            return std::nullopt;
        }
    }
    // The form is settled by now, which matters because QUuid::fromString also takes braces and
    // reports bad text only as a null UUID.
    return QUuid::fromString(text);
}

QString kindName(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("a boolean");
    case QJsonValue::Double:
        return QStringLiteral("a number");
    case QJsonValue::String:
        return QStringLiteral("a string");
    case QJsonValue::Array:
        return QStringLiteral("an array");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("nothing");
}

Decoded<QJsonObject> requireObject(const QJsonValue& value)
{
    if (!value.isObject()) {
        return wrongKind(QString(), value, QStringLiteral("an object"));
    }
    return value.toObject();
}

Decoded<QString> requireString(const QJsonObject& object, const QString& key)
{
    const auto found = object.constFind(key);
    if (found == object.constEnd()) {
        return missing(key);
    }
    if (!found->isString()) {
        return wrongKind(key, *found, QStringLiteral("a string"));
    }
    return found->toString();
}

Decoded<QUuid> requireUuid(const QJsonObject& object, const QString& key)
{
    auto text = requireString(object, key);
    if (!text) {
        return text.error();
    }
    if (const auto uuid = parseUuidText(*text)) {
        return *uuid;
    }
    return DecodeError {
        key, QStringLiteral("expected UUID text (8-4-4-4-12 hexadecimal digits) but found \"%1\"").arg(text.value())};
}

Decoded<QJsonArray> requireArray(const QJsonObject& object, const QString& key)
{
    const auto found = object.constFind(key);
    if (found == object.constEnd()) {
        return missing(key);
    }
    if (!found->isArray()) {
        return wrongKind(key, *found, QStringLiteral("an array"));
    }
    return found->toArray();
}

Decoded<QStringList> requireStringArray(const QJsonObject& object, const QString& key)
{
    auto array = requireArray(object, key);
    if (!array) {
        return array.error();
    }
    QStringList strings;
    strings.reserve(array->size());
    for (qsizetype i = 0; i < array->size(); ++i) {
        const QJsonValue element = array->at(i);
        if (!element.isString()) {
            // For aliases holding "a" and then 3, the path is aliases[1] and the message "expected
            // a string but found a number". One such element refuses the whole array.
            return wrongKind(QStringLiteral("%1[%2]").arg(key).arg(i), element, QStringLiteral("a string"));
        }
        strings.append(element.toString());
    }
    return strings;
}

ObjectReader::ObjectReader(const QJsonValue& value)
{
    Decoded<QJsonObject> object = requireObject(value);
    if (object) {
        m_object = std::move(object).value();
    } else {
        // m_object stays empty here, but take() looks at m_error first, so later reads do not
        // replace this error with a missing key.
        m_error = object.error();
    }
}

Decoded<QJsonArray> parseArray(const QByteArray& data)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    // Syntax is checked before the kind, since a failed parse leaves a null document that would
    // otherwise be reported as a single value.
    if (parseError.error != QJsonParseError::NoError) {
        return DecodeError {QString(),
            QStringLiteral("the data is not valid JSON (%1 at offset %2)")
                .arg(parseError.errorString())
                .arg(parseError.offset)};
    }
    if (!document.isArray()) {
        return DecodeError {QString(),
            QStringLiteral("expected a JSON array but found %1")
                .arg(document.isObject() ? QStringLiteral("an object") : QStringLiteral("a single value"))};
    }
    return document.array();
}

QByteArray encodeArray(const QJsonArray& array)
{
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

}  // namespace quillorna::json

namespace quillorna::detail {

DecodeError unknownRawValue(const QJsonValue& json, const QStringList& rawValues)
{
    // The join supplies the inner quotes and the pattern the outer ones: v2 and v3 give one of
    // "v2", "v3".
    const QString expected = QStringLiteral("one of \"%1\"").arg(rawValues.join(QStringLiteral("\", \"")));
    if (!json.isString()) {
        return {QString(), QStringLiteral("expected %1 but found %2").arg(expected, json::kindName(json))};
    }
    return {QString(), QStringLiteral("expected %1 but found \"%2\"").arg(expected, json.toString())};
}

}  // namespace quillorna::detail
