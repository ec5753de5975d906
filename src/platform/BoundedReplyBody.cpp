/*
 * Collects a reply's body piece by piece and gives up once it is known to exceed the limit. An
 * announced length can end it early; otherwise read() notices the excess as bytes arrive. Both
 * ways meet in giveUp(), whose flag makes later reads discard their bytes and take() return
 * nothing.
 */
#include "platform/BoundedReplyBody.h"

#include <QNetworkReply>

namespace platform {

BoundedReplyBody* BoundedReplyBody::attach(QNetworkReply* reply, qint64 maximumBytes, std::function<void()> tooLarge)
{
    return new BoundedReplyBody(reply, maximumBytes, std::move(tooLarge));
}

BoundedReplyBody::BoundedReplyBody(QNetworkReply* reply, qint64 maximumBytes, std::function<void()> tooLarge)
    : QObject(reply)
    , m_reply(reply)
    , m_maximumBytes(maximumBytes)
    , m_tooLargeHandler(std::move(tooLarge))
{
    reply->setReadBufferSize(readAheadBytes);
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > m_maximumBytes) {
            giveUp();
        }
    });
    connect(reply, &QNetworkReply::readyRead, this, &BoundedReplyBody::read);
}

void BoundedReplyBody::read()
{
    if (m_tooLarge) {
        // Dropped as it comes until the abort lands, so that nothing piles up meanwhile.
        m_reply->skip(m_reply->bytesAvailable());
        return;
    }
    // Asks for one byte more than the limit allows, enough to tell a full body from one too large:
    // with a limit of 100 and 60 held, at most 41 are read.
    m_body += m_reply->read(m_maximumBytes + 1 - m_body.size());
    if (m_body.size() > m_maximumBytes) {
        giveUp();
    }
}

void BoundedReplyBody::giveUp()
{
    if (m_tooLarge) {
        return;
    }
    m_tooLarge = true;
    // Frees what was collected at once, without waiting for the abort.
    m_body = QByteArray();
    if (!m_reply->isFinished()) {
        QMetaObject::invokeMethod(m_reply, &QNetworkReply::abort, Qt::QueuedConnection);
    }
    if (m_tooLargeHandler) {
        m_tooLargeHandler();
    }
}

QByteArray BoundedReplyBody::take()
{
    read();
    // The body is moved out, so a second call returns only what arrived since.
    return m_tooLarge ? QByteArray() : std::exchange(m_body, QByteArray());
}

}  // namespace platform
