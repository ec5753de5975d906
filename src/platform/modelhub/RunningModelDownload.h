#pragma once

#include "platform/Cancellation.h"

#include <QString>

namespace platform {

// Marks the download that fills a model folder as running, for as long as it lives, so
// that the user can stop it from the folder's download row: cancel() with the folder finds
// it and requests its cancellation. Main thread only.
class RunningModelDownload
{
public:
    // `folder` is the model folder the download fills (not its staging folder).
    explicit RunningModelDownload(const QString& folder);
    ~RunningModelDownload();
    RunningModelDownload(const RunningModelDownload&) = delete;
    RunningModelDownload& operator=(const RunningModelDownload&) = delete;

    // Cancelled by cancel() of the folder.
    const Cancellation& cancellation() const { return m_cancellation; }

    // Requests that the running download of `folder` stop; whether one was running.
    static bool cancel(const QString& folder);

private:
    QString m_folder;
    Cancellation m_cancellation;
};

}  // namespace platform
