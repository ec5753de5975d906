#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QTcpServer>
#include <QUrl>

#include <deque>
#include <optional>
#include <vector>

class QTcpSocket;

namespace testing_support {

// A tiny HTTP/1.1 server on a loopback port of its own. It records every request and
// answers each with the next scripted reply: a status with a body, raw bytes, or a
// connection closed without an answer. Runs on the test's event loop.
class LocalHttpServer : public QObject
{
    Q_OBJECT

public:
    struct Request {
        QByteArray method;
        QByteArray path;
        // Header names in lower case.
        QMap<QByteArray, QByteArray> headers;
        QByteArray body;

        std::optional<QByteArray> header(const QByteArray& name) const;
        // The body as a JSON object (empty when it is none).
        QJsonObject json() const;
    };

    struct Reply {
        enum class Kind { answer, raw, closeWithoutAnswer };
        Kind kind = Kind::answer;
        int status = 200;
        QByteArray body;

        static Reply json(int status, QByteArray body) { return {Kind::answer, status, std::move(body)}; }
        // Sent as they are, then the connection is closed.
        static Reply raw(QByteArray bytes) { return {Kind::raw, 0, std::move(bytes)}; }
        static Reply closeWithoutAnswer() { return {Kind::closeWithoutAnswer, 0, {}}; }
    };

    LocalHttpServer();

    // "http://127.0.0.1:<port>".
    QUrl origin() const;
    // An origin on which nothing listens, so that connecting is refused.
    static QUrl refusingOrigin();

    // Replies are used in order; once they are used up, every request gets `fallbackReply`.
    void enqueue(Reply reply) { m_replies.push_back(std::move(reply)); }
    Reply fallbackReply = Reply::json(404, R"({"error":"no scripted reply"})");

    const std::vector<Request>& requests() const { return m_requests; }
    // The last request, which the test expects to exist.
    const Request& lastRequest() const { return m_requests.back(); }

private:
    void readFrom(QTcpSocket* socket);
    void answer(QTcpSocket* socket);

    QTcpServer m_server;
    QMap<QTcpSocket*, QByteArray> m_pending;
    std::deque<Reply> m_replies;
    std::vector<Request> m_requests;
};

}  // namespace testing_support
