#pragma once

#include "platform/modelhub/ModelFolderDownload.h"
#include "platform/modelhub/ModelHub.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>

class QNetworkAccessManager;

namespace platform {

// The folder on disk that mirrors one repository of a model hub, and the downloads of its
// model folders into it. An on-device runtime keeps one for its models.
class ModelHubRepository
{
public:
    // The folder is `repositoryRoot`/<hub repository>. `logTag` names the runtime in the
    // downloads' informational lines; `slowLimit` says when a download that barely moves is
    // given up.
    ModelHubRepository(
        ModelHubLocation hub, const QString& repositoryRoot, QString logTag, SlowDownloadLimit slowLimit);
    ~ModelHubRepository();

    const QString& folder() const { return m_folder; }

    // Leaves folder()/`modelName` holding every one of `requiredComponents`, or throws
    // platform::LocalizedError (see ModelFolderDownload::run). Runs on the main thread.
    QCoro::Task<> download(
        QString modelName, QStringList requiredComponents, bool verbose, ModelFolderDownload::Progress progress = {});

private:
    ModelHubLocation m_hub;
    QString m_logTag;
    SlowDownloadLimit m_slowLimit;
    QString m_folder;
    std::unique_ptr<QNetworkAccessManager> m_network;
};

}  // namespace platform
