/*
 * Asks a server for its tag list and turns the outcome into an OllamaStatus. A reply with status
 * 200 and a body that parses gives the model names; another reply, or an exception from the
 * exchange, gives a short reason and a sentence naming the address. The parser works on bytes
 * alone, so it needs no network.
 */
#include "pipeline/OllamaProbe.h"

#include "pipeline/HttpExchange.h"
#include "platform/LocalizedError.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>

namespace quillorna {
namespace {

QString hostAndPort(const QUrl& endpoint)
{
    return endpoint.port() >= 0 ? QStringLiteral("%1:%2").arg(endpoint.host()).arg(endpoint.port()) : endpoint.host();
}

}  // namespace

std::optional<QStringList> parseOllamaTags(const QByteArray& body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    const QJsonValue models = document.isObject() ? document.object().value(QStringLiteral("models")) : QJsonValue();
    if (!models.isArray()) {
        return std::nullopt;
    }
    QStringList names;
    for (const QJsonValue& model : models.toArray()) {
        const QJsonValue name = model.toObject().value(QStringLiteral("name"));
        // One entry without a usable name rejects the whole answer, while an empty array passes as
        // a service with no models.
        if (!name.isString() || name.toString().trimmed().isEmpty()) {
            return std::nullopt;
        }
        names.append(name.toString().trimmed());
    }
    return names;
}

QCoro::Task<OllamaStatus> probeOllama(QNetworkAccessManager& network, QUrl endpoint, std::chrono::milliseconds timeout)
{
    QUrl url = endpoint;
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
    }
    url.setPath(path + QStringLiteral("/api/tags"));
    QNetworkRequest request(url);
    request.setTransferTimeout(static_cast<int>(timeout.count()));
    const QString where = hostAndPort(endpoint);
    OllamaStatus status;
    // Started before the request so that the handler below can tell a time-out from other failures
    // by the time gone.
    QElapsedTimer elapsed;
    elapsed.start();
    try {
        const HttpReply reply = co_await getRequest(network, request);
        const std::optional<QStringList> models
            = reply.status == 200 ? parseOllamaTags(reply.body) : std::optional<QStringList>();
        if (models) {
            status.isRunning = true;
            status.installedModels = *models;
        } else {
            status.reason = QStringLiteral("Not an Ollama answer");
            status.failure = QStringLiteral("The server at %1 does not answer as Ollama does.").arg(where);
        }
    } catch (...) {
        // A transfer given up for its time-out only says it was cancelled.
        status.reason = elapsed.hasExpired(timeout.count())
            ? QStringLiteral("No answer within %1 seconds").arg(timeout.count() / 1000.0)
            : platform::describeException(std::current_exception());
        status.failure = QStringLiteral("Ollama is not running at %1 (%2).").arg(where, status.reason);
    }
    co_return status;
}

}  // namespace quillorna
