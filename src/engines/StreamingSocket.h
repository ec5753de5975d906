#pragma once

#include "platform/Clock.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <chrono>
#include <deque>
#include <functional>

class QNetworkRequest;
class QWebSocket;

namespace quillorna {

// One message for a streaming service: a text frame or a binary frame.
struct StreamingMessage {
    enum class Kind { text, binary };
    Kind kind = Kind::text;
    QByteArray payload;

    static StreamingMessage text(QByteArray utf8) { return {Kind::text, std::move(utf8)}; }
    static StreamingMessage binary(QByteArray bytes) { return {Kind::binary, std::move(bytes)}; }
};

// The WebSocket of one streaming session, on the main thread. It opens at once and does not
// make its owner wait for the handshake: what is sent before the connection is up waits in
// order and goes out as soon as it is. Every message that arrives as text, or as a binary
// frame holding UTF-8 text, is handed over; the first sign that the connection is gone
// (refused handshake, no answer to the handshake in time, closed by the service, lost) is
// reported once, with words that say what happened. Nothing is reported after close().
class StreamingSocket : public QObject
{
    Q_OBJECT

public:
    using MessageHandler = std::function<void(const QString& text)>;
    // `cause` completes a sentence whose subject is the service, such as
    // "refused the connection (HTTP 401 Unauthorized)".
    using EndHandler = std::function<void(const QString& cause)>;

    StreamingSocket(const QNetworkRequest& request, platform::Clock& clock, std::chrono::seconds handshakeTimeout,
        MessageHandler onMessage, EndHandler onEnd, QObject* parent = nullptr);
    ~StreamingSocket() override;

    // Sends now, or keeps the message until the handshake is done. False when the connection
    // has ended: the message can no longer go out, and endCause() says why.
    bool send(StreamingMessage message);
    // Closes with the normal closure code; messages still waiting for the handshake are dropped.
    void close();
    // How the connection ended, in the words of EndHandler; empty while it is open.
    const QString& endCause() const { return m_endCause; }

private:
    void sendNow(const StreamingMessage& message);
    void flushWaiting();
    void onError();
    void onDisconnected();
    void endByClose();
    void end(const QString& cause);

    QWebSocket* m_socket;
    MessageHandler m_onMessage;
    EndHandler m_onEnd;
    std::deque<StreamingMessage> m_waiting;
    QString m_endCause;
    platform::ScheduledWork m_handshakeTimer;
    bool m_isConnected = false;
    bool m_hasEnded = false;
};

}  // namespace quillorna
