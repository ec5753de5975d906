#pragma once

#include <QByteArray>
#include <QObject>

#include <functional>

class QNetworkReply;

namespace platform {

// The body of a network reply, read into memory as it arrives and never past a limit. The
// reply keeps only a small buffer ahead of what was read, so the network thread stops
// taking bytes from a server that sends without end and such a body costs about the limit;
// a length announced past the limit, or a body that grows past it, aborts the reply.
// Lives as the reply's child.
class BoundedReplyBody : public QObject
{
    Q_OBJECT

public:
    // How far the reply may read ahead of its reader.
    static constexpr qint64 readAheadBytes = 64 * 1024;

    // Starts reading `reply` at once. `tooLarge` is called once, on the turn the limit is
    // found passed; the reply is aborted on a later turn, not from inside its own signal.
    static BoundedReplyBody* attach(QNetworkReply* reply, qint64 maximumBytes, std::function<void()> tooLarge = {});

    bool isTooLarge() const { return m_tooLarge; }
    // What arrived, once the reply has finished: reads what is still buffered first; empty
    // when the body was too large.
    QByteArray take();

private:
    BoundedReplyBody(QNetworkReply* reply, qint64 maximumBytes, std::function<void()> tooLarge);
    void read();
    void giveUp();

    QNetworkReply* m_reply;
    qint64 m_maximumBytes;
    std::function<void()> m_tooLargeHandler;
    QByteArray m_body;
    bool m_tooLarge = false;
};

}  // namespace platform
