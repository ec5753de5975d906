#pragma once

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTcpServer;
class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

namespace testing_support {

// A WebSocket server on 127.0.0.1 and a free port, for tests of streaming clients. It keeps
// every connection with its handshake (URL, headers) and the messages it received in order,
// and lets the test answer, close or drop each one. It can also refuse handshakes with an
// HTTP status, or hold them unanswered.
class LocalWebSocketServer : public QObject
{
    Q_OBJECT

public:
    struct Message {
        bool isBinary = false;
        QByteArray payload;
        QString text() const { return QString::fromUtf8(payload); }
    };
    struct Connection {
        QUrl url;
        // Lower-case names; a header sent with an empty value is there too.
        QMap<QByteArray, QByteArray> headers;
        std::vector<Message> messages;
        QPointer<QWebSocket> socket;
        // The connection ended, and the close code the server saw.
        bool isDisconnected = false;
        std::optional<int> closeCode;

        void sendText(const QString& text);
        void sendBinary(const QByteArray& bytes);
        // Closes with a close frame.
        void close(int code, const QString& reason = {});
        // Drops the TCP connection without a close frame.
        void abort();
        int binaryCount() const;
        std::vector<QString> texts() const;
    };

    LocalWebSocketServer();
    ~LocalWebSocketServer() override;

    bool listen();
    // ws://127.0.0.1:<port>
    QUrl url() const;

    // Answers every following handshake with this HTTP status instead of the upgrade.
    void refuseHandshakes(int status, QByteArray reasonPhrase);
    // Accepts following connections and holds their handshake until released; the
    // released ones are then answered as the server answers at that time.
    void holdHandshakes();
    void releaseHandshakes();

    // Called with each message as it arrives; may answer through the connection.
    std::function<void(Connection& connection, const Message& message)> onMessage;

    const std::vector<std::unique_ptr<Connection>>& connections() const { return m_connections; }
    Connection* lastConnection() const { return m_connections.empty() ? nullptr : m_connections.back().get(); }
    int heldHandshakeCount() const { return int(m_held.size()); }

signals:
    void received();

private:
    void onNewTcpConnection();
    void onNewWebSocket();
    void answer(QTcpSocket* socket);
    // Notes the handshake's headers once it arrived whole, without reading it.
    void noteHandshake(QTcpSocket* socket);

    QTcpServer* m_tcpServer;
    QWebSocketServer* m_webSocketServer;
    std::optional<std::pair<int, QByteArray>> m_refusal;
    bool m_isHoldingHandshakes = false;
    std::vector<QPointer<QTcpSocket>> m_held;
    std::vector<std::unique_ptr<Connection>> m_connections;
    // The headers of each handshake as they came, by its Sec-WebSocket-Key: the request the
    // WebSocket server hands over drops those with an empty value.
    QMap<QByteArray, QMap<QByteArray, QByteArray>> m_handshakeHeaders;
};

}  // namespace testing_support
