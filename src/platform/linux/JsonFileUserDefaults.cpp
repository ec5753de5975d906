#include "platform/linux/JsonFileUserDefaults.h"

#include "platform/Log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

#include <cmath>

namespace platform {
namespace {

constexpr auto dataTextKey = "data";
constexpr auto dataBase64Key = "base64";

bool isValidUtf8(const QByteArray& bytes)
{
    QString decoded = QString::fromUtf8(bytes);
    return decoded.toUtf8() == bytes;
}

QJsonValue toJson(const DefaultsValue& value)
{
    if (const auto* text = std::get_if<QString>(&value)) {
        return *text;
    }
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
        return static_cast<qint64>(*number);
    }
    if (const auto* flag = std::get_if<bool>(&value)) {
        return *flag;
    }
    if (const auto* number = std::get_if<double>(&value)) {
        return *number;
    }
    const auto& bytes = std::get<QByteArray>(value);
    if (isValidUtf8(bytes)) {
        return QJsonObject {{dataTextKey, QString::fromUtf8(bytes)}};
    }
    return QJsonObject {{dataBase64Key, QString::fromLatin1(bytes.toBase64())}};
}

std::optional<DefaultsValue> fromJson(const QJsonValue& json)
{
    switch (json.type()) {
    case QJsonValue::String:
        return json.toString();
    case QJsonValue::Bool:
        return json.toBool();
    case QJsonValue::Double: {
        const double number = json.toDouble();
        if (std::trunc(number) == number && std::abs(number) < 9.0e15) {
            return static_cast<std::int64_t>(number);
        }
        return number;
    }
    case QJsonValue::Object: {
        const QJsonObject object = json.toObject();
        if (object.value(dataTextKey).isString()) {
            return object.value(dataTextKey).toString().toUtf8();
        }
        if (object.value(dataBase64Key).isString()) {
            return QByteArray::fromBase64(object.value(dataBase64Key).toString().toLatin1());
        }
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

}  // namespace

JsonFileUserDefaults::JsonFileUserDefaults(QString filePath)
    : m_filePath(std::move(filePath))
{
    load();
}

QString JsonFileUserDefaults::standardFilePath()
{
    QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (configHome.isEmpty()) {
        configHome = QDir::homePath() + QStringLiteral("/.config");
    }
    return configHome + QStringLiteral("/Quillorna/settings.json");
}

std::optional<DefaultsValue> JsonFileUserDefaults::value(const QString& key) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_values.find(key);
    if (found == m_values.end()) {
        return std::nullopt;
    }
    return found->second;
}

void JsonFileUserDefaults::setValue(const QString& key, const DefaultsValue& value)
{
    std::lock_guard lock(m_mutex);
    m_values[key] = value;
    writeFile();
}

void JsonFileUserDefaults::remove(const QString& key)
{
    std::lock_guard lock(m_mutex);
    if (m_values.erase(key) > 0) {
        writeFile();
    }
}

void JsonFileUserDefaults::synchronize()
{
    // Every write already reached the disk through an atomic replace.
}

void JsonFileUserDefaults::load()
{
    QFile file(m_filePath);
    if (!file.exists()) {
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        moveUnreadableFileAside(file.errorString());
        return;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    file.close();
    if (parseError.error != QJsonParseError::NoError) {
        moveUnreadableFileAside(parseError.errorString());
        return;
    }
    if (!document.isObject()) {
        moveUnreadableFileAside(QStringLiteral("not a JSON object"));
        return;
    }
    const QJsonObject root = document.object();
    for (auto entry = root.begin(); entry != root.end(); ++entry) {
        if (auto value = fromJson(entry.value())) {
            m_values.emplace(entry.key(), std::move(*value));
        }
    }
}

void JsonFileUserDefaults::moveUnreadableFileAside(const QString& reason)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString asidePath = m_filePath + QStringLiteral(".unreadable-") + stamp;
    QFile::remove(asidePath);
    const bool moved = QFile::rename(m_filePath, asidePath);
    logLine(
        QStringLiteral(
            "[Quillorna][settings] Settings file %1 could not be read (%2); %3, starting with empty settings")
            .arg(m_filePath, reason,
                moved ? QStringLiteral("moved aside to ") + asidePath : QStringLiteral("it could not be moved aside")));
}

void JsonFileUserDefaults::writeFile()
{
    QJsonObject root;
    for (const auto& [key, value] : m_values) {
        root.insert(key, toJson(value));
    }
    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    QSaveFile file(m_filePath);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) {
        logLine(QStringLiteral("[Quillorna][settings] Could not write %1: %2").arg(m_filePath, file.errorString()));
        return;
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QJsonDocument(root).toJson(QJsonDocument::Indented));
    if (!file.commit()) {
        logLine(QStringLiteral("[Quillorna][settings] Could not write %1: %2").arg(m_filePath, file.errorString()));
    }
}

}  // namespace platform
