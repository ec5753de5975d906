#pragma once

#include "platform/modelhub/DownloadWatch.h"
#include "platform/modelhub/ModelHub.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>

class QNetworkAccessManager;

namespace platform {

// Fetches one model folder of an on-device runtime from the hub: the listing, then each file in turn into a
// hidden staging folder beside the final one, which is renamed into place only once every
// file has arrived whole. A broken download therefore never leaves a folder that looks
// complete, and its staging folder is removed at once; when the program quits in the middle
// of it, as the event loop ends; after a crash, once it has lain untouched for a while, by a
// later start (removeAbandonedDownloads) or the next download of the same model.
class ModelFolderDownload
{
public:
    // Receives the share of the listed bytes that has arrived, from 0 to 1: once at the
    // start, then at most once per whole percent, and 1 at the end.
    using Progress = std::function<void(double fraction)>;

    // `logTag` names the runtime in its informational lines ("[Quillorna][<tag>] ..."); `slowLimit`
    // says when a download that barely moves is given up.
    ModelFolderDownload(ModelHubLocation hub, QNetworkAccessManager& network, bool verbose, QString logTag,
        SlowDownloadLimit slowLimit);

    // The most the listing of one model folder may hold, all its pages together, and the most
    // pages it may run over.
    static constexpr qint64 maximumListingBytes = 8 * 1024 * 1024;
    static constexpr int maximumListingPages = 100;

    // Leaves `repositoryFolder`/`modelName` complete (every one of `requiredComponents`
    // in it) or throws platform::LocalizedError. `modelName` may name a nested folder
    // ("family/variant"). Runs on the main thread. While it runs, RunningModelDownload::cancel
    // of the model's folder stops it: it then throws CancelledError and leaves nothing behind.
    QCoro::Task<> run(
        QString modelName, QString repositoryFolder, QStringList requiredComponents, Progress progress = {});

    // Whether `folder` holds every one of `components`.
    static bool hasComponents(const QString& folder, const QStringList& components);

    // Removes, off the calling thread, the staging folders that downloads which did not see
    // their end left in `repositoryFolders` (see StagingFolders.h): named exactly as a
    // download names them, real folders, used by no download of this process and untouched
    // for a while. Nothing else there is touched, nor what a symbolic link of that name
    // points to. Returns at once.
    static void removeAbandonedDownloads(const QStringList& repositoryFolders);

private:
    QCoro::Task<std::vector<ModelHubFile>> fetchListing(const QString& modelName);
    QCoro::Task<> fetchFile(const ModelHubFile& file, QString destination, QString modelName);
    QCoro::Task<> removeAbandonedStagingFolders(QString modelName, QString repositoryFolder) const;
    void logInfo(const QString& text) const;
    void addArrived(qint64 bytes);

    ModelHubLocation m_hub;
    QNetworkAccessManager& m_network;
    bool m_verbose;
    QString m_logTag;
    Progress m_progress;
    qint64 m_totalBytes = 0;
    qint64 m_arrivedBytes = 0;
    int m_reportedPercent = -1;
    DownloadWatch m_watch;
};

}  // namespace platform
