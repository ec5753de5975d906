/*
 * Downloads a hub's model folders into one local folder, whose path is fixed at construction. Each
 * call builds its own ModelFolderDownload, while the network manager is shared between calls.
 */
#include "platform/modelhub/ModelHubRepository.h"

#include <QDir>
#include <QNetworkAccessManager>

namespace platform {

ModelHubRepository::ModelHubRepository(
    ModelHubLocation hub, const QString& repositoryRoot, QString logTag, SlowDownloadLimit slowLimit)
    : m_hub(std::move(hub))
    , m_logTag(std::move(logTag))
    , m_slowLimit(slowLimit)
    , m_folder(QDir::cleanPath(repositoryRoot + QLatin1Char('/') + m_hub.repository))
{
}

// Defined here, where QNetworkAccessManager is a complete type, as deleting through the unique_ptr
// needs.
ModelHubRepository::~ModelHubRepository() = default;

QCoro::Task<> ModelHubRepository::download(
    QString modelName, QStringList requiredComponents, bool verbose, ModelFolderDownload::Progress progress)
{
    if (!m_network) {
        // Made on first use, so that it belongs to the main thread that awaits downloads.
        m_network = std::make_unique<QNetworkAccessManager>();
    }
    // Lives in the coroutine frame, so it outlasts the suspension of run().
    ModelFolderDownload download(m_hub, *m_network, verbose, m_logTag, m_slowLimit);
    co_await download.run(modelName, m_folder, requiredComponents, std::move(progress));
}

}  // namespace platform
