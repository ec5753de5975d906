#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>
#include <utility>
#include <vector>

class QTcpServer;
class QTcpSocket;

namespace testing_support {

// A small HTTP/1.1 server on 127.0.0.1 and a free port, for tests of code that fetches
// over HTTP. It answers each request from a table of canned responses, by path and query
// when such an entry exists, else by path alone, one request per connection, and can hold a response until the test
// releases it, cut a body short to act out a broken transfer, close the connection
// without any answer, answer with something that is not HTTP, or stream a body of any
// length at any pace.
class LocalHttpServer : public QObject
{
    Q_OBJECT

public:
    // A body sent as it goes, without a length: `chunk` every `interval` (as fast as the
    // client reads when zero) until `totalBytes` went out, then the connection closes;
    // endless when `totalBytes` is negative.
    struct Stream {
        QByteArray chunk;
        qint64 totalBytes = -1;
        std::chrono::milliseconds interval {0};
    };
    struct Response {
        int status = 200;
        QByteArray body;
        QList<std::pair<QByteArray, QByteArray>> headers;
        // Announce the whole body, send only this many bytes of it, then close.
        std::optional<qsizetype> cutAfterBytes;
        // Close the connection without sending anything.
        bool closeWithoutAnswer = false;
        // Send these bytes, which are no HTTP answer, instead of one; then close.
        std::optional<QByteArray> notHttp;
        // Instead of `body`.
        std::optional<Stream> stream;
    };
    struct Request {
        QByteArray method;
        // Path and query as sent (percent-encoded).
        QByteArray target;
        // The decoded path without the query.
        QString path;
        // Lower-case names; values as sent, so that a trailing space shows.
        QMap<QByteArray, QByteArray> headers;
        QByteArray body;
    };

    LocalHttpServer();
    ~LocalHttpServer() override;

    bool listen();
    // http://127.0.0.1:<port>
    QUrl baseUrl() const;

    // Answers requests for `path` (decoded; with a query, only requests with that query)
    // with `response`; requests without an answer get 404.
    void serve(const QString& path, Response response);
    // Requests for `path` wait, once received, until release(path).
    void hold(const QString& path);
    void release(const QString& path);
    int heldRequestCount() const { return static_cast<int>(m_held.size()); }
    // Bytes of streamed bodies sent so far.
    qint64 streamedBytes() const { return m_streamedBytes; }

    const std::vector<Request>& requests() const { return m_requests; }
    QStringList requestedPaths() const;

signals:
    void requestReceived(const QString& path);

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    void respond(QTcpSocket* socket, const QString& target);
    void startStream(QTcpSocket* socket, const Stream& stream);

    QTcpServer* m_server;
    QMap<QString, Response> m_responses;
    QStringList m_heldPaths;
    // Held sockets with the decoded path and query of their request.
    std::vector<std::pair<QPointer<QTcpSocket>, QString>> m_held;
    QMap<QTcpSocket*, QByteArray> m_buffers;
    std::vector<Request> m_requests;
    qint64 m_streamedBytes = 0;
};

}  // namespace testing_support
