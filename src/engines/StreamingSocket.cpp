#include "engines/StreamingSocket.h"

#include <QHostInfo>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QWebSocket>

namespace quillorna {
namespace {

// Qt names a refused handshake only in its error text.
QString refusedHandshakeStatus(const QString& errorText)
{
    static const QRegularExpression statusPattern(QStringLiteral("status code: (\\d+)(?: \\(([^)]*)\\))?"));
    const auto match = statusPattern.match(errorText);
    if (!match.hasMatch()) {
        return {};
    }
    QString status = QStringLiteral("HTTP ") + match.captured(1);
    if (!match.captured(2).isEmpty()) {
        status += QLatin1Char(' ') + match.captured(2);
    }
    return status;
}

// A host no name server knows, in the words a key test of the same host shows.
QString hostNotFoundText(const QString& host)
{
    return QStringLiteral("Host %1 not found").arg(host);
}

std::optional<QString> decodeUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

}  // namespace

StreamingSocket::StreamingSocket(const QNetworkRequest& request, platform::Clock& clock,
    std::chrono::seconds handshakeTimeout, MessageHandler onMessage, EndHandler onEnd, QObject* parent)
    : QObject(parent)
    , m_socket(new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this))
    , m_onMessage(std::move(onMessage))
    , m_onEnd(std::move(onEnd))
{
    connect(m_socket, &QWebSocket::connected, this, [this] {
        m_handshakeTimer.cancel();
        m_isConnected = true;
        flushWaiting();
    });
    connect(m_socket, &QWebSocket::textMessageReceived, this, [this](const QString& text) {
        if (!m_hasEnded) {
            m_onMessage(text);
        }
    });
    connect(m_socket, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray& bytes) {
        if (m_hasEnded) {
            return;
        }
        if (const auto text = decodeUtf8(bytes)) {
            m_onMessage(*text);
        }
    });
    connect(m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this] { onError(); });
    connect(m_socket, &QWebSocket::disconnected, this, [this] { onDisconnected(); });
    // A server that takes the connection and never answers would otherwise keep the session
    // waiting for good.
    m_handshakeTimer = clock.schedule(handshakeTimeout, this, [this, handshakeTimeout] {
        if (m_isConnected || m_hasEnded) {
            return;
        }
        end(QStringLiteral("did not answer the connection within %1 seconds").arg(handshakeTimeout.count()));
        // Ended first: what aborting reports is no news any more.
        m_socket->abort();
    });
    m_socket->open(request);
}

StreamingSocket::~StreamingSocket()
{
    close();
}

bool StreamingSocket::send(StreamingMessage message)
{
    if (m_hasEnded) {
        return false;
    }
    if (!m_isConnected || !m_waiting.empty()) {
        m_waiting.push_back(std::move(message));
        return true;
    }
    sendNow(message);
    return true;
}

void StreamingSocket::sendNow(const StreamingMessage& message)
{
    // A failed send shows as a lost connection, which is reported on its own.
    if (message.kind == StreamingMessage::Kind::binary) {
        m_socket->sendBinaryMessage(message.payload);
    } else {
        m_socket->sendTextMessage(QString::fromUtf8(message.payload));
    }
}

void StreamingSocket::flushWaiting()
{
    while (!m_waiting.empty() && !m_hasEnded) {
        const StreamingMessage next = std::move(m_waiting.front());
        m_waiting.pop_front();
        sendNow(next);
    }
}

void StreamingSocket::close()
{
    if (m_hasEnded && m_socket->state() == QAbstractSocket::UnconnectedState) {
        return;
    }
    m_hasEnded = true;
    if (m_endCause.isEmpty()) {
        m_endCause = QStringLiteral("the connection was closed");
    }
    m_waiting.clear();
    m_handshakeTimer.cancel();
    if (m_isConnected) {
        m_socket->close(QWebSocketProtocol::CloseCodeNormal);
    } else {
        m_socket->abort();
    }
}

void StreamingSocket::onError()
{
    if (m_hasEnded) {
        return;
    }
    const QString errorText = m_socket->error() == QAbstractSocket::HostNotFoundError
        ? hostNotFoundText(m_socket->requestUrl().host())
        : m_socket->errorString();
    const QString status = refusedHandshakeStatus(errorText);
    const bool hasCloseFrame
        = m_socket->closeCode() != QWebSocketProtocol::CloseCodeNormal || !m_socket->closeReason().isEmpty();
    if (m_isConnected && hasCloseFrame) {
        // A service that hangs up right after its close frame leaves an error behind too;
        // its code and reason say more.
        endByClose();
    } else if (!status.isEmpty()) {
        end(QStringLiteral("refused the connection (%1)").arg(status));
    } else if (m_isConnected) {
        end(QStringLiteral("lost the connection (%1)").arg(errorText));
    } else {
        end(QStringLiteral("could not be reached (%1)").arg(errorText));
    }
}

void StreamingSocket::onDisconnected()
{
    if (m_hasEnded) {
        return;
    }
    if (!m_isConnected && m_socket->error() == QAbstractSocket::UnknownSocketError) {
        // Over TLS, QWebSocket drops why the connection failed and says "Unknown error";
        // the usual cause, a host that no name server knows, is asked of the resolver.
        const QString host = m_socket->requestUrl().host();
        QHostInfo::lookupHost(host, this, [this, host](const QHostInfo& found) {
            if (m_hasEnded) {
                return;
            }
            if (found.error() == QHostInfo::HostNotFound) {
                end(QStringLiteral("could not be reached (%1)").arg(hostNotFoundText(host)));
            } else {
                onError();
            }
        });
        return;
    }
    if (!m_isConnected || m_socket->error() != QAbstractSocket::UnknownSocketError) {
        // The error says more than the close does.
        onError();
        return;
    }
    endByClose();
}

void StreamingSocket::endByClose()
{
    const int code = int(m_socket->closeCode());
    const QString reason = m_socket->closeReason();
    if (code == QWebSocketProtocol::CloseCodeNormal && reason.isEmpty()) {
        end(QStringLiteral("closed the connection"));
    } else if (reason.isEmpty()) {
        end(QStringLiteral("closed the connection (code %1)").arg(code));
    } else {
        end(QStringLiteral("closed the connection (code %1: %2)").arg(code).arg(reason));
    }
}

void StreamingSocket::end(const QString& cause)
{
    m_hasEnded = true;
    m_endCause = cause;
    m_waiting.clear();
    m_handshakeTimer.cancel();
    if (m_onEnd) {
        // The handler may destroy this socket.
        const EndHandler onEnd = m_onEnd;
        onEnd(cause);
    }
}

}  // namespace quillorna
