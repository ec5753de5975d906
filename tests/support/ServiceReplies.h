#pragma once

#include "pipeline/ServiceEndpoints.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QUrl>

namespace testing_support {

// A chat-completion answer whose first choice carries `content`.
inline QByteArray chatCompletionReply(const QJsonValue& content)
{
    const QJsonObject message {{"role", "assistant"}, {"content", content}};
    const QJsonObject choice {{"index", 0}, {"message", message}, {"finish_reason", "stop"}};
    return QJsonDocument(
        QJsonObject {{"id", "chatcmpl-test"}, {"object", "chat.completion"}, {"choices", QJsonArray {choice}}})
        .toJson(QJsonDocument::Compact);
}

// A DeepL answer with one translation.
inline QByteArray deepLReply(const QString& text)
{
    const QJsonObject translation {{"detected_source_language", "EN"}, {"text", text}};
    return QJsonDocument(QJsonObject {{"translations", QJsonArray {translation}}}).toJson(QJsonDocument::Compact);
}

// Every service at one local origin, with a relay credential of its own.
inline quillorna::ServiceEndpoints localEndpoints(const QUrl& origin)
{
    return {origin, origin, origin, origin, origin, origin, origin, "X-Test-Relay", "relay-credential", origin, origin};
}

}  // namespace testing_support
