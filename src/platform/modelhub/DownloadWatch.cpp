/*
 * Measures a download in back-to-back windows and turns a user's cancel or a too slow window into
 * one recorded stop. The caller runs begin(), passes each reply to watch(), asks throwIfStopped()
 * for the outcome and closes with end(). Aborts are queued on the reply, while the stop is
 * recorded at once.
 */
#include "platform/modelhub/DownloadWatch.h"

#include <QNetworkReply>

#include <memory>

namespace platform {

DownloadWatch::DownloadWatch(SlowDownloadLimit limit)
    : m_limit(limit)
    , m_clock(limit.clock ? *limit.clock : Clock::system())
{
}

DownloadWatch::~DownloadWatch()
{
    end();
}

void DownloadWatch::begin(const QString& modelName, const Cancellation& cancellation)
{
    m_modelName = modelName;
    m_stopped = false;
    m_stopReason.reset();
    m_cancelRequest = cancellation.whenCancelled([this] { stop(std::nullopt); });
    schedulePaceCheck();
}

// Leaves the stop and its reason in place, so throwIfStopped() still answers until the next
// begin().
void DownloadWatch::end()
{
    m_cancelRequest = Subscription();
    m_paceCheck.cancel();
    m_transfer = nullptr;
}

void DownloadWatch::watch(QNetworkReply* reply)
{
    m_transfer = reply;
    auto received = std::make_shared<qint64>(0);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [this, received](qint64 bytes, qint64) {
        // The signal reports a running total for this reply, so the difference is added: totals of
        // 300, 1000 and 1500 add 300, 700 and 500.
        m_windowBytes += std::max<qint64>(0, bytes - *received);
        *received = bytes;
    });
    // The stop may have come between two transfers, when there was no reply to abort.
    if (m_stopped) {
        QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
    }
}

void DownloadWatch::schedulePaceCheck()
{
    m_windowBytes = 0;
    m_paceCheck = m_clock.schedule(m_limit.window, nullptr, [this] {
        // With the default limit a window needs 60 × 1000 = 60,000 bytes: 59,999 stops the
        // download, 60,000 starts a new window from zero.
        const double seconds = std::chrono::duration<double>(m_limit.window).count();
        // Only a transfer under way counts: the time spent writing to disk is no slowness of the hub.
        if (m_transfer
            && static_cast<double>(m_windowBytes) < seconds * static_cast<double>(m_limit.minimumBytesPerSecond)) {
            stop(QStringLiteral("The download of %1 was given up: the model hub sent less than %2 bytes a second for "
                                "%3 seconds.")
                     .arg(m_modelName)
                     .arg(m_limit.minimumBytesPerSecond)
                     .arg(seconds));
            return;
        }
        schedulePaceCheck();
    });
}

void DownloadWatch::stop(std::optional<QString> reason)
{
    // The first stop wins, so a cancel after a slow window does not replace its message.
    if (m_stopped) {
        return;
    }
    m_stopped = true;
    m_stopReason = std::move(reason);
    m_paceCheck.cancel();
    if (m_transfer) {
        // Not from inside the reply's own signal: it finishes on a later turn.
        QMetaObject::invokeMethod(m_transfer, &QNetworkReply::abort, Qt::QueuedConnection);
    }
}

void DownloadWatch::throwIfStopped() const
{
    if (!m_stopped) {
        return;
    }
    if (m_stopReason) {
        throw LocalizedError(*m_stopReason);
    }
    throw CancelledError();
}

}  // namespace platform
