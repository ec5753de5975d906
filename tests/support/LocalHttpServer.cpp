#include "support/LocalHttpServer.h"

#include <QJsonDocument>
#include <QList>
#include <QTcpSocket>

namespace testing_support {
namespace {

const QByteArray headerEnd = "\r\n\r\n";

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 456:
        return "Quota Exceeded";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

// Parses one complete request from the front of `buffer`; nothing while it is incomplete.
std::optional<LocalHttpServer::Request> takeRequest(QByteArray& buffer)
{
    const qsizetype end = buffer.indexOf(headerEnd);
    if (end < 0) {
        return std::nullopt;
    }
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    LocalHttpServer::Request request;
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    request.method = requestLine.value(0);
    request.path = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        const qsizetype colon = line.indexOf(':');
        if (colon > 0) {
            // Only the line ending is dropped, so that a value's own trailing space shows.
            QByteArray value = line.mid(colon + 1);
            if (value.endsWith('\r')) {
                value.chop(1);
            }
            if (value.startsWith(' ')) {
                value.remove(0, 1);
            }
            request.headers.insert(line.left(colon).trimmed().toLower(), value);
        }
    }
    const qsizetype length = request.headers.value("content-length", "0").toLongLong();
    const qsizetype bodyStart = end + headerEnd.size();
    if (buffer.size() < bodyStart + length) {
        return std::nullopt;
    }
    request.body = buffer.mid(bodyStart, length);
    buffer.remove(0, bodyStart + length);
    return request;
}

}  // namespace

std::optional<QByteArray> LocalHttpServer::Request::header(const QByteArray& name) const
{
    const auto found = headers.constFind(name.toLower());
    if (found == headers.constEnd()) {
        return std::nullopt;
    }
    return *found;
}

QJsonObject LocalHttpServer::Request::json() const
{
    return QJsonDocument::fromJson(body).object();
}

LocalHttpServer::LocalHttpServer()
{
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                m_pending.remove(socket);
                socket->deleteLater();
            });
        }
    });
}

QUrl LocalHttpServer::origin() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()));
}

QUrl LocalHttpServer::refusingOrigin()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
}

void LocalHttpServer::readFrom(QTcpSocket* socket)
{
    QByteArray& buffer = m_pending[socket];
    buffer += socket->readAll();
    while (const auto request = takeRequest(buffer)) {
        m_requests.push_back(*request);
        answer(socket);
    }
}

void LocalHttpServer::answer(QTcpSocket* socket)
{
    Reply reply = fallbackReply;
    if (!m_replies.empty()) {
        reply = std::move(m_replies.front());
        m_replies.pop_front();
    }
    switch (reply.kind) {
    case Reply::Kind::closeWithoutAnswer:
        socket->abort();
        return;
    case Reply::Kind::raw:
        socket->write(reply.body);
        break;
    case Reply::Kind::answer:
        socket->write("HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n"
            + "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(reply.body.size())
            + "\r\nConnection: close\r\n\r\n" + reply.body);
        break;
    }
    socket->disconnectFromHost();
}

}  // namespace testing_support
