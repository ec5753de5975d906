#pragma once

#include "platform/Cancellation.h"
#include "platform/Clock.h"
#include "platform/Published.h"

#include <QPointer>
#include <QString>

#include <optional>

class QNetworkReply;

namespace platform {

// How slow a download may become: when less than minimumBytesPerSecond arrived on average
// over a whole `window`, it is given up. A server that sends a byte now and then never
// trips the transfer timeout, which only sees silence.
struct SlowDownloadLimit {
    qint64 minimumBytesPerSecond = 1000;
    Milliseconds window {60'000};
    // The system's when none.
    Clock* clock = nullptr;
};

// Watches the transfers of one download in turn and ends the download at the next chance
// when the user cancels it or when it barely moves: the reply under way is aborted, and
// throwIfStopped() then says why. Main thread only.
class DownloadWatch
{
public:
    explicit DownloadWatch(SlowDownloadLimit limit);
    ~DownloadWatch();
    DownloadWatch(const DownloadWatch&) = delete;
    DownloadWatch& operator=(const DownloadWatch&) = delete;

    // Starts watching the download of `modelName`, which `cancellation` may stop, until end().
    void begin(const QString& modelName, const Cancellation& cancellation);
    void end();

    // The reply now under way: what it receives counts towards the pace, and a stop aborts it.
    void watch(QNetworkReply* reply);
    // Throws why the download was stopped, if it was: CancelledError for the user's cancel.
    void throwIfStopped() const;

private:
    void schedulePaceCheck();
    // Ends the download at the next chance with `reason`, or as cancelled without one.
    void stop(std::optional<QString> reason);

    SlowDownloadLimit m_limit;
    Clock& m_clock;
    QString m_modelName;
    QPointer<QNetworkReply> m_transfer;
    qint64 m_windowBytes = 0;
    ScheduledWork m_paceCheck;
    Subscription m_cancelRequest;
    bool m_stopped = false;
    std::optional<QString> m_stopReason;
};

}  // namespace platform
