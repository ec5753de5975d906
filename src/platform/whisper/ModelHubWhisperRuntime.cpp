#include "platform/whisper/ModelHubWhisperRuntime.h"

#include "platform/LocalizedError.h"
#include "platform/modelhub/ModelFolderDownload.h"
#include "platform/whisper/UnavailableWhisperRecognizer.h"

#include <QDir>
#include <QNetworkAccessManager>

namespace platform {

ModelHubWhisperRuntime::ModelHubWhisperRuntime(
    ModelHubLocation hub, QString repositoryRoot, SlowDownloadLimit slowLimit)
    : m_hub(std::move(hub))
    , m_slowLimit(slowLimit)
    , m_repositoryFolder(QDir::cleanPath(repositoryRoot + QLatin1Char('/') + m_hub.repository))
{
}

ModelHubWhisperRuntime::~ModelHubWhisperRuntime() = default;

QString ModelHubWhisperRuntime::standardRepositoryRoot()
{
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (dataHome.isEmpty()) {
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    }
    return dataHome + QStringLiteral("/Quillorna/models");
}

QString ModelHubWhisperRuntime::unavailableReason()
{
    return QStringLiteral("Whisper transcription does not run on Linux in this build: no on-device Whisper "
                          "inference is included. Choose another speech engine.");
}

QCoro::Task<std::shared_ptr<WhisperRecognizer>> ModelHubWhisperRuntime::makeRecognizer(
    QString modelName, WhisperRecognizerOptions options)
{
    if (!isSafeModelName(modelName)) {
        throw LocalizedError(QStringLiteral("\"%1\" is not the name of a Whisper model.").arg(modelName));
    }
    if (!isCompleteModelFolder(modelFolder(modelName))) {
        if (!options.downloadAllowed) {
            throw LocalizedError(QStringLiteral("The Whisper model %1 is not downloaded.").arg(modelName));
        }
        if (!m_network) {
            // Made on first use, so that it belongs to the main thread that awaits downloads.
            m_network = std::make_unique<QNetworkAccessManager>();
        }
        ModelFolderDownload download(
            m_hub, *m_network, options.verbose, QStringLiteral("whisper-runtime"), m_slowLimit);
        co_await download.run(modelName, m_repositoryFolder, QStringList(presenceComponent()));
    }
    co_return std::make_shared<UnavailableWhisperRecognizer>(modelName);
}

}  // namespace platform
