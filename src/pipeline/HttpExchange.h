#pragma once

#include "platform/LocalizedError.h"

#include <QByteArray>
#include <QJsonObject>

#include <qcoro/qcorotask.h>

#include <optional>

class QJsonDocument;
class QNetworkAccessManager;
class QNetworkRequest;

namespace quillorna {

// The answer to one request. The status is nothing when the answer was not an HTTP
// response.
struct HttpReply {
    std::optional<int> status;
    QByteArray body;
};

// The network's own failure: no connection, a closed connection, a time-out, a TLS
// error. Its description is the network layer's text.
class TransportError : public platform::LocalizedError
{
public:
    using LocalizedError::LocalizedError;
};

// A body that is not JSON at all.
class JsonReadError : public platform::LocalizedError
{
public:
    using LocalizedError::LocalizedError;
};

// Posts the body and waits for the whole answer without blocking the thread. Any HTTP
// status is an answer; only a failure below HTTP throws, as TransportError.
QCoro::Task<HttpReply> postRequest(QNetworkAccessManager& network, QNetworkRequest request, QByteArray body);

// Sends a GET request (no body) and waits for the whole answer, as postRequest does. The
// network layer takes an answer that is not HTTP for a closed connection, so it throws
// TransportError too.
QCoro::Task<HttpReply> getRequest(QNetworkAccessManager& network, QNetworkRequest request);

// Reads a body as a JSON document; throws JsonReadError when it is not JSON.
QJsonDocument readJson(const QByteArray& body);
// The first element of the document's array `arrayKey`, when the document is an object
// and that array is not empty and holds only objects; nothing otherwise.
std::optional<QJsonObject> firstOfObjects(const QJsonDocument& document, const QString& arrayKey);

}  // namespace quillorna
