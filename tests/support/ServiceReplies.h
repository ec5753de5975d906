#pragma once

// The chat-completion and DeepL protocols as the local test server speaks them.

#include "pipeline/ServiceEndpoints.h"
#include "support/LocalHttpServer.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QTcpServer>
#include <QUrl>

#include <initializer_list>
#include <optional>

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

inline LocalHttpServer::Response jsonResponse(int status, QByteArray body)
{
    return {status, std::move(body), {{"Content-Type", "application/json"}}, std::nullopt};
}

inline LocalHttpServer::Response closedConnection()
{
    LocalHttpServer::Response response;
    response.closeWithoutAnswer = true;
    return response;
}

// Where every provider's chat-completion interface and the relay answer.
inline const std::initializer_list<const char*> chatCompletionPaths = {"/v1/chat/completions",
    "/openai/v1/chat/completions", "/v1beta/openai/chat/completions", "/api/v1/chat/completions", "/api/ai"};

// Every chat-completion request gets `response`, whichever provider or route it takes.
inline void answerChatCompletions(LocalHttpServer& server, const LocalHttpServer::Response& response)
{
    for (const char* path : chatCompletionPaths) {
        server.serve(QString::fromLatin1(path), response);
    }
}

inline void answerDeepL(LocalHttpServer& server, const LocalHttpServer::Response& response)
{
    server.serve("/v2/translate", response);
}

// Starts the server and gives its origin.
inline QUrl listening(LocalHttpServer& server)
{
    server.listen();
    return server.baseUrl();
}

// An origin on which nothing listens, so that connecting is refused.
inline QUrl refusingOrigin()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
}

inline std::optional<QByteArray> header(const LocalHttpServer::Request& request, const QByteArray& name)
{
    const auto found = request.headers.constFind(name.toLower());
    return found == request.headers.constEnd() ? std::nullopt : std::optional<QByteArray>(*found);
}

inline QJsonObject jsonBody(const LocalHttpServer::Request& request)
{
    return QJsonDocument::fromJson(request.body).object();
}

// Every service at one local origin, with a relay credential of its own.
inline quillorna::ServiceEndpoints localEndpoints(const QUrl& origin)
{
    return {origin, origin, origin, origin, origin, origin, origin, "X-Test-Relay", "relay-credential", origin, origin};
}

}  // namespace testing_support
