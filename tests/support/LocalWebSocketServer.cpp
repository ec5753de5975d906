/*
 * Accepts WebSocket clients for tests and keeps what each one sent, along with its address,
 * headers and close code. Connections arrive at a plain TCP server first, where the handshake can
 * be held or refused, and only then pass to a WebSocket server that does not listen itself. The
 * handshake's headers are noted on the way and matched to the finished connection by its key. The
 * received signal marks a held connection, a new WebSocket, a message or a disconnect, so a test
 * can wait on it and look again.
 */
#include "support/LocalWebSocketServer.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

namespace testing_support {

void LocalWebSocketServer::Connection::sendText(const QString& text)
{
    if (socket) {
        socket->sendTextMessage(text);
    }
}

void LocalWebSocketServer::Connection::sendBinary(const QByteArray& bytes)
{
    if (socket) {
        socket->sendBinaryMessage(bytes);
    }
}

void LocalWebSocketServer::Connection::close(int code, const QString& reason)
{
    if (socket) {
        socket->close(QWebSocketProtocol::CloseCode(code), reason);
    }
}

// Drops the connection without a closing handshake, as a broken network would, whereas close()
// sends a code and a reason.
void LocalWebSocketServer::Connection::abort()
{
    if (socket) {
        socket->abort();
    }
}

int LocalWebSocketServer::Connection::binaryCount() const
{
    return int(
        std::count_if(messages.begin(), messages.end(), [](const Message& message) { return message.isBinary; }));
}

std::vector<QString> LocalWebSocketServer::Connection::texts() const
{
    std::vector<QString> texts;
    for (const Message& message : messages) {
        if (!message.isBinary) {
            texts.push_back(message.text());
        }
    }
    return texts;
}

LocalWebSocketServer::LocalWebSocketServer()
    : m_tcpServer(new QTcpServer(this))
    , m_webSocketServer(new QWebSocketServer(QStringLiteral("test"), QWebSocketServer::NonSecureMode, this))
{
    connect(m_tcpServer, &QTcpServer::newConnection, this, &LocalWebSocketServer::onNewTcpConnection);
    connect(m_webSocketServer, &QWebSocketServer::newConnection, this, &LocalWebSocketServer::onNewWebSocket);
}

LocalWebSocketServer::~LocalWebSocketServer()
{
    for (const auto& connection : m_connections) {
        if (connection->socket) {
            // The sockets are children of this object and are deleted after its members. A
            // disconnect reported that late would run a handler that writes to a Connection
            // already gone.
            connection->socket->disconnect(this);
        }
    }
}

bool LocalWebSocketServer::listen()
{
    return m_tcpServer->listen(QHostAddress::LocalHost, 0);
}

QUrl LocalWebSocketServer::url() const
{
    return QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(m_tcpServer->serverPort()));
}

void LocalWebSocketServer::refuseHandshakes(int status, QByteArray reasonPhrase)
{
    m_refusal = std::pair {status, std::move(reasonPhrase)};
}

void LocalWebSocketServer::holdHandshakes()
{
    m_isHoldingHandshakes = true;
}

void LocalWebSocketServer::releaseHandshakes()
{
    m_isHoldingHandshakes = false;
    // The flag is cleared and the list emptied before anything is answered, so nothing is answered
    // twice. A refusal set while they were held applies to these sockets too, and clients that
    // gave up meanwhile are null.
    for (const QPointer<QTcpSocket>& socket : std::exchange(m_held, {})) {
        if (socket) {
            answer(socket);
        }
    }
}

void LocalWebSocketServer::onNewTcpConnection()
{
    while (QTcpSocket* socket = m_tcpServer->nextPendingConnection()) {
        if (m_isHoldingHandshakes) {
            m_held.emplace_back(socket);
            // Lets a waiting test notice the held client, since no WebSocket comes of it until the
            // release.
            emit received();
        } else {
            answer(socket);
        }
    }
}

void LocalWebSocketServer::answer(QTcpSocket* socket)
{
    if (!m_refusal) {
        // Whatever of the handshake already arrived is still unread in the socket; the
        // note is connected first, so it peeks before the WebSocket server reads.
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { noteHandshake(socket); });
        noteHandshake(socket);
        m_webSocketServer->handleConnection(socket);
        return;
    }
    const auto [status, phrase] = *m_refusal;
    // Status and phrase are copied into the lambda because it can run after this function has
    // returned.
    auto respond = [socket, status = status, phrase = phrase] {
        // Peeking leaves an incomplete request in the socket, to be looked at again when more
        // arrives.
        if (!socket->peek(socket->bytesAvailable()).contains("\r\n\r\n")) {
            return;
        }
        // Empties the socket, so a later readyRead finds no complete head and the refusal is not
        // sent twice.
        socket->readAll();
        socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + phrase
            + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
    };
    connect(socket, &QTcpSocket::readyRead, socket, respond);
    // The request may have arrived before the signal was connected, and then no further readyRead
    // need come.
    respond();
}

void LocalWebSocketServer::noteHandshake(QTcpSocket* socket)
{
    // Peeks because the WebSocket server has to read these same bytes for its handshake.
    const QByteArray head = socket->peek(socket->bytesAvailable());
    const qsizetype end = head.indexOf("\r\n\r\n");
    if (end < 0) {
        return;
    }
    QMap<QByteArray, QByteArray> headers;
    const QList<QByteArray> lines = head.left(end).split('\n');
    for (qsizetype index = 1; index < lines.size(); ++index) {
        const qsizetype colon = lines[index].indexOf(':');
        if (colon > 0) {
            headers.insert(lines[index].left(colon).trimmed().toLower(), lines[index].mid(colon + 1).trimmed());
        }
    }
    // The key is the link to onNewWebSocket, which gets a QWebSocket and not this TCP socket. A
    // client picks a fresh random key for each handshake, so connections opened side by side stay
    // apart.
    m_handshakeHeaders.insert(headers.value("sec-websocket-key"), headers);
    // The headers are needed once. This removes only the connection to this object and leaves the
    // WebSocket server's own reading alone.
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
}

void LocalWebSocketServer::onNewWebSocket()
{
    while (QWebSocket* socket = m_webSocketServer->nextPendingConnection()) {
        socket->setParent(this);
        auto connection = std::make_unique<Connection>();
        // Stays valid after the move into m_connections: the Connection lives on the heap, and a
        // growing list moves only the pointer to it. The handlers below rely on that.
        Connection* accepted = connection.get();
        accepted->socket = socket;
        accepted->url = socket->requestUrl();
        const QNetworkRequest request = socket->request();
        for (const QByteArray& name : request.rawHeaderList()) {
            accepted->headers.insert(name.toLower(), request.rawHeader(name));
        }
        const auto sent = m_handshakeHeaders.take(request.rawHeader("Sec-WebSocket-Key"));
        for (auto header = sent.begin(); header != sent.end(); ++header) {
            // The noted headers only fill gaps; a value the QWebSocket reports itself is kept.
            if (!accepted->headers.contains(header.key())) {
                accepted->headers.insert(header.key(), header.value());
            }
        }
        m_connections.push_back(std::move(connection));
        // The message is stored first, then onMessage may answer it through the connection, and
        // the signal comes last. A test woken by the signal therefore finds both the message and
        // the effects of onMessage.
        auto keep = [this, accepted](bool isBinary, QByteArray payload) {
            accepted->messages.push_back({isBinary, std::move(payload)});
            if (onMessage) {
                onMessage(*accepted, accepted->messages.back());
            }
            emit received();
        };
        connect(socket, &QWebSocket::textMessageReceived, this,
            [keep](const QString& text) { keep(false, text.toUtf8()); });
        connect(
            socket, &QWebSocket::binaryMessageReceived, this, [keep](const QByteArray& bytes) { keep(true, bytes); });
        connect(socket, &QWebSocket::disconnected, this, [this, accepted, socket] {
            accepted->isDisconnected = true;
            accepted->closeCode = int(socket->closeCode());
            emit received();
        });
        // Sent after the connection is stored and its handlers are connected, so a test that wakes
        // here can use it at once.
        emit received();
    }
}

}  // namespace testing_support
