/*
 * Sends one HTTP request and turns the finished reply into an HttpReply or a thrown
 * TransportError. postRequest and getRequest only start the request; awaitAnswer then owns the
 * reply and decides what counts as an answer. Reading the body is a separate step: a caller passes
 * it to readJson and the resulting document to firstOfObjects.
 */
#include "pipeline/HttpExchange.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <qcoro/qcoronetworkreply.h>

#include <memory>

namespace quillorna {
namespace {

// A coroutine can resume from inside the reply's own finished signal, where deleting the sender
// directly is not allowed; deleteLater waits for the event loop.
struct LaterDeleter {
    void operator()(QObject* object) const { object->deleteLater(); }
};

// Qt reports HTTP error statuses as reply errors too; those are answers. The network
// layer's own errors (refused, closed, timed out, TLS) are not, even after a status line.
bool isNetworkLayerError(QNetworkReply::NetworkError error)
{
    // The network layer's codes end at UnknownNetworkError (99): a refused connection (1) counts,
    // a 404 (203) does not.
    return error != QNetworkReply::NoError && error <= QNetworkReply::UnknownNetworkError;
}

// Waits for the whole answer to a request already sent; see postRequest.
QCoro::Task<HttpReply> awaitAnswer(QNetworkReply* sent)
{
    // Owned before the wait, so the reply is released on a throw as well as on a return.
    std::unique_ptr<QNetworkReply, LaterDeleter> reply(sent);
    co_await reply.get();

    const QNetworkReply::NetworkError error = reply->error();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // An error above 99 still fails when no status line came, such as a proxy error (101). A 404
    // has both an error and a status, so it is returned as an answer.
    if (isNetworkLayerError(error) || (!status.isValid() && error != QNetworkReply::NoError)) {
        throw TransportError(reply->errorString());
    }
    HttpReply answer;
    if (status.isValid()) {
        answer.status = status.toInt();
    }
    answer.body = reply->readAll();
    co_return answer;
}

}  // namespace

QCoro::Task<HttpReply> postRequest(QNetworkAccessManager& network, QNetworkRequest request, QByteArray body)
{
    QNetworkReply* sent = network.post(request, body);
    HttpReply answer = co_await awaitAnswer(sent);
    co_return answer;
}

QCoro::Task<HttpReply> getRequest(QNetworkAccessManager& network, QNetworkRequest request)
{
    QNetworkReply* sent = network.get(request);
    HttpReply answer = co_await awaitAnswer(sent);
    co_return answer;
}

QJsonDocument readJson(const QByteArray& body)
{
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) {
        throw JsonReadError(QStringLiteral("The reply is not valid JSON (%1 at offset %2).")
                                .arg(error.errorString())
                                .arg(error.offset));
    }
    return document;
}

std::optional<QJsonObject> firstOfObjects(const QJsonDocument& document, const QString& arrayKey)
{
    if (!document.isObject()) {
        return std::nullopt;
    }
    const QJsonValue elements = document.object().value(arrayKey);
    if (!elements.isArray() || elements.toArray().isEmpty()) {
        return std::nullopt;
    }
    const QJsonArray list = elements.toArray();
    // One element of another type rejects the whole array: [{"a":1}, 5] gives nothing, although
    // its first element is an object.
    for (const QJsonValue& element : list) {
        if (!element.isObject()) {
            return std::nullopt;
        }
    }
    return list.first().toObject();
}

}  // namespace quillorna
