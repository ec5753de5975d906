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

// Reads an object's required members one after another, as a codec lists them. The first
// that is missing or of another kind is the error (the value is no object at all: that is
// the error); the reads after it give empty values that finish() throws away.
//
//     json::ObjectReader reader(value);
//     return reader.finish(Entry {reader.uuid(QStringLiteral("id")), reader.string(QStringLiteral("name"))});
//
// (The members of a braced list are read in the order they are written.)
class ObjectReader
{
public:
    explicit ObjectReader(const QJsonValue& value);

    QUuid uuid(const QString& key) { return take(requireUuid(m_object, key)); }
    QString string(const QString& key) { return take(requireString(m_object, key)); }
    QStringList stringArray(const QString& key) { return take(requireStringArray(m_object, key)); }

    // `value` when every member read so far was there and of its kind, else the first defect.
    template <class T> Decoded<T> finish(T value) const
    {
        if (m_error) {
            return *m_error;
        }
        return value;
    }

private:
    template <class T> T take(Decoded<T> member)
    {
        if (m_error) {
            return T();
        }
        if (!member) {
            m_error = member.error();
            return T();
        }
        return std::move(member).value();
    }

    QJsonObject m_object;
    std::optional<DecodeError> m_error;
};

// Whole stored documents.
Decoded<QJsonArray> parseArray(const QByteArray& data);
QByteArray encodeArray(const QJsonArray& array);

}  // namespace quillorna::json
