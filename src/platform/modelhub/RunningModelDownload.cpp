/*
 * Keeps a table of live downloads by folder, filled by the constructor and emptied by the
 * destructor, through which cancel() reaches their cancellations.
 */
#include "platform/modelhub/RunningModelDownload.h"

#include <QDir>
#include <QMultiHash>

namespace platform {
namespace {

// By cleaned folder path; a cancel stops every download of the folder.
QMultiHash<QString, RunningModelDownload*>& runningDownloads()
{
    static QMultiHash<QString, RunningModelDownload*> downloads;
    return downloads;
}

QString folderKey(const QString& folder)
{
    // Different spellings of one path give one key: "/m/a/../b/" and "/m/b" both become "/m/b".
    return QDir::cleanPath(QDir(folder).absolutePath());
}

}  // namespace

RunningModelDownload::RunningModelDownload(const QString& folder)
    : m_folder(folderKey(folder))
{
    runningDownloads().insert(m_folder, this);
}

RunningModelDownload::~RunningModelDownload()
{
    // Removes this entry alone; another download of the same folder stays registered.
    runningDownloads().remove(m_folder, this);
}

bool RunningModelDownload::cancel(const QString& folder)
{
    const QList<RunningModelDownload*> running = runningDownloads().values(folderKey(folder));
    for (RunningModelDownload* download : running) {
        download->m_cancellation.cancel();
    }
    return !running.isEmpty();
}

}  // namespace platform
