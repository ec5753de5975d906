/*
 * Collects each connection's bytes until a whole request is there, records it, and answers it from
 * a table of prepared responses. A request for a held path is parked with its socket and goes
 * through the same answering step once the path is released. Answers end by closing the
 * connection, and streamed bodies are fed by a timer. Everything runs on the event loop of the
 * server's thread, so a test has to keep that loop running while it waits.
 */
#include "support/LocalHttpServer.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace testing_support {
namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 302:
        return "Found";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

QString withoutQuery(const QString& target)
{
    const qsizetype query = target.indexOf(QLatin1Char('?'));
    return query >= 0 ? target.left(query) : target;
}

}  // namespace

LocalHttpServer::LocalHttpServer()
    : m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &LocalHttpServer::onNewConnection);
}

LocalHttpServer::~LocalHttpServer() = default;

bool LocalHttpServer::listen()
{
    return m_server->listen(QHostAddress::LocalHost, 0);
}

QUrl LocalHttpServer::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server->serverPort()));
}

void LocalHttpServer::serve(const QString& path, Response response)
{
    m_responses.insert(path, std::move(response));
}

void LocalHttpServer::hold(const QString& path)
{
    m_heldPaths.append(path);
}

void LocalHttpServer::release(const QString& path)
{
    m_heldPaths.removeAll(path);
    // The list is set aside so that requests for other paths can be put back while it is walked.
    // Paths are compared without their query, so releasing "/a" also frees a held "/a?x=1", whose
    // full target still picks the response. A socket that went away while held is null and is
    // dropped.
    auto held = std::move(m_held);
    m_held.clear();
    for (auto& [socket, heldPath] : held) {
        if (withoutQuery(heldPath) == path) {
            if (socket) {
                respond(socket, heldPath);
            }
        } else {
            m_held.emplace_back(socket, heldPath);
        }
    }
}

QStringList LocalHttpServer::requestedPaths() const
{
    QStringList paths;
    for (const Request& request : m_requests) {
        paths.append(request.path);
    }
    return paths;
}

void LocalHttpServer::onNewConnection()
{
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // The map is keyed by address, which a later socket could get again; a leftover entry
            // would then mix old bytes into its request.
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void LocalHttpServer::onReadyRead(QTcpSocket* socket)
{
    // A request can arrive in pieces, so bytes gather here and parsing starts over at each arrival
    // until the request is whole.
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0) {
        return;
    }
    Request request;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0) {
            QByteArray value = lines[i].mid(colon + 1);
            // Splitting at the newline leaves the carriage return on the value. Only that one
            // character is cut, since trimming would hide a trailing space a test wants to see.
            if (value.endsWith('\r')) {
                value.chop(1);
            }
            while (value.startsWith(' ')) {
                value.remove(0, 1);
            }
            request.headers.insert(lines[i].left(colon).trimmed().toLower(), value);
        }
    }
    const qsizetype bodyLength = request.headers.value("content-length", "0").toLongLong();
    // The 4 is the blank line's own length: with headerEnd at 100 and a body of 20 bytes, 124
    // bytes must be there.
    if (buffer.size() < headerEnd + 4 + bodyLength) {
        return;
    }
    request.body = buffer.mid(headerEnd + 4, bodyLength);
    // The buffer is a reference into m_buffers, and its entry goes away when the socket
    // disconnects, which answering can bring about. It must not be used after this point.
    buffer.clear();
    request.path = withoutQuery(QUrl::fromPercentEncoding(request.target));
    m_requests.push_back(request);
    // The request is already recorded when the signal goes out, and a directly connected slot can
    // still call serve() or hold() in time for this very request.
    emit requestReceived(request.path);
    if (m_heldPaths.contains(request.path)) {
        m_held.emplace_back(socket, QUrl::fromPercentEncoding(request.target));
        return;
    }
    respond(socket, QUrl::fromPercentEncoding(request.target));
}

void LocalHttpServer::respond(QTcpSocket* socket, const QString& target)
{
    // For "/a?x=1" the entry with the query wins, then the one for "/a", then the 404. The
    // response is a copy, so later changes to the table do not affect it.
    const Response response = m_responses.value(
        target, m_responses.value(withoutQuery(target), Response {404, "not found", {}, std::nullopt}));
    if (response.closeWithoutAnswer) {
        socket->disconnectFromHost();
        return;
    }
    if (response.notHttp) {
        socket->write(*response.notHttp);
        socket->disconnectFromHost();
        return;
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    if (!response.stream) {
        // The full size is announced even when the body is cut: with 1000 bytes and a cut at 100,
        // the client waits for 900 that never come. A stream has no length, so closing the
        // connection marks its end.
        head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    }
    head += "Connection: close\r\n";
    for (const auto& [name, value] : response.headers) {
        head += name + ": " + value + "\r\n";
    }
    head += "\r\n";
    socket->write(head);
    if (response.stream) {
        startStream(socket, *response.stream);
        return;
    }
    socket->write(response.cutAfterBytes ? response.body.left(*response.cutAfterBytes) : response.body);
    socket->disconnectFromHost();
}

void LocalHttpServer::startStream(QTcpSocket* socket, const Stream& stream)
{
    // Owned by the socket: a client that hangs up ends the stream.
    auto* timer = new QTimer(socket);
    timer->setInterval(stream.interval);
    auto sent = std::make_shared<qint64>(0);
    connect(timer, &QTimer::timeout, socket, [this, socket, timer, stream, sent] {
        // Only as fast as the client takes it.
        if (socket->bytesToWrite() > 4 * stream.chunk.size()) {
            return;
        }
        QByteArray chunk = stream.chunk;
        if (stream.totalBytes >= 0) {
            // The last chunk is shortened to fit: a total of 100 in chunks of 30 goes out as 30,
            // 30, 30 and 10.
            chunk.truncate(std::min<qint64>(chunk.size(), stream.totalBytes - *sent));
        }
        socket->write(chunk);
        *sent += chunk.size();
        // Counts what was handed to the sockets, over all streams together, so it can run ahead of
        // what clients have read.
        m_streamedBytes += chunk.size();
        if (stream.totalBytes >= 0 && *sent >= stream.totalBytes) {
            timer->stop();
            socket->disconnectFromHost();
        }
    });
    timer->start();
}

}  // namespace testing_support
