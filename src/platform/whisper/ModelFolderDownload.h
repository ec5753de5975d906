#pragma once

#include "platform/whisper/ModelHub.h"

#include <QString>

#include <qcoro/qcorotask.h>

class QNetworkAccessManager;

namespace platform {

// Fetches one model folder from the hub: the listing, then each file in turn into a
// hidden staging folder beside the final one, which is renamed into place only once every
// file has arrived whole. A broken download therefore never leaves a folder that looks
// complete, and its staging folder is removed at once (or, after a crash, by the next
// download of the same model).
class ModelFolderDownload
{
public:
    ModelFolderDownload(ModelHubLocation hub, QNetworkAccessManager& network, bool verbose);

    // Leaves `repositoryFolder`/`modelName` complete or throws platform::LocalizedError.
    // Runs on the main thread.
    QCoro::Task<> run(QString modelName, QString repositoryFolder);

private:
    QCoro::Task<std::vector<ModelHubFile>> fetchListing(const QString& modelName);
    QCoro::Task<> fetchFile(const ModelHubFile& file, QString destination, QString modelName);
    void removeAbandonedStagingFolders(const QString& modelName, const QString& repositoryFolder) const;

    ModelHubLocation m_hub;
    QNetworkAccessManager& m_network;
    bool m_verbose;
};

}  // namespace platform
