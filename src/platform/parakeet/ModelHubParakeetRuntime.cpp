#include "platform/parakeet/ModelHubParakeetRuntime.h"

#include "platform/LocalizedError.h"
#include "platform/modelhub/ModelFolderDownload.h"

#include <QDir>
#include <QNetworkAccessManager>

namespace platform {
namespace {

QString incompleteFolderError(const QString& folder)
{
    return QStringLiteral("The Parakeet model folder %1 is not complete; download the model again.").arg(folder);
}

// A batch recognizer of a build without Parakeet inference.
class UnavailableParakeetBatchRecognizer : public ParakeetBatchRecognizer
{
public:
    QCoro::Task<> initialize(ParakeetTdtModels models) override
    {
        if (!ParakeetRuntime::hasComponents(models.folder, ParakeetRuntime::tdtPresenceComponents())) {
            throw LocalizedError(incompleteFolderError(models.folder));
        }
        co_return;
    }
    QCoro::Task<QString> transcribe(AudioBuffer, ParakeetAudioSource) override
    {
        throw LocalizedError(ModelHubParakeetRuntime::unavailableReason());
        co_return QString();
    }
    std::optional<QString> transcriptionUnavailableReason() const override
    {
        return ModelHubParakeetRuntime::unavailableReason();
    }
};

// A streaming recognizer of a build without Parakeet inference.
class UnavailableParakeetStreamingRecognizer : public ParakeetStreamingRecognizer
{
public:
    QCoro::Task<> loadModels(QString folder) override
    {
        if (!ParakeetRuntime::hasComponents(folder, ParakeetRuntime::streamingPresenceComponents())) {
            throw LocalizedError(incompleteFolderError(folder));
        }
        co_return;
    }
    void setPartialTranscriptHandler(PartialHandler) override { }
    QCoro::Task<QString> process(AudioBuffer) override
    {
        throw LocalizedError(ModelHubParakeetRuntime::unavailableReason());
        co_return QString();
    }
    QCoro::Task<QString> finish() override
    {
        throw LocalizedError(ModelHubParakeetRuntime::unavailableReason());
        co_return QString();
    }
    QCoro::Task<> reset() override { co_return; }
    std::optional<QString> transcriptionUnavailableReason() const override
    {
        return ModelHubParakeetRuntime::unavailableReason();
    }
};

}  // namespace

ModelHubParakeetRuntime::ModelHubParakeetRuntime(
    ModelHubLocation hub, QString repositoryRoot, SlowDownloadLimit slowLimit)
    : m_hub(std::move(hub))
    , m_slowLimit(slowLimit)
    , m_modelsFolder(QDir::cleanPath(repositoryRoot + QLatin1Char('/') + m_hub.repository))
{
}

ModelHubParakeetRuntime::~ModelHubParakeetRuntime() = default;

QString ModelHubParakeetRuntime::unavailableReason()
{
    return QStringLiteral("Parakeet transcription does not run on Linux in this build: no on-device Parakeet "
                          "inference is included. Choose another speech engine.");
}

QCoro::Task<> ModelHubParakeetRuntime::download(QString folderName, QStringList components, Progress progress)
{
    if (!m_network) {
        // Made on first use, so that it belongs to the main thread that awaits downloads.
        m_network = std::make_unique<QNetworkAccessManager>();
    }
    ModelFolderDownload download(m_hub, *m_network, true, QStringLiteral("parakeet-runtime"), m_slowLimit);
    co_await download.run(folderName, m_modelsFolder, components, std::move(progress));
}

QCoro::Task<QString> ModelHubParakeetRuntime::downloadTdtModels(ParakeetTdtVersion version, Progress progress)
{
    const QString folder = tdtModelFolder(version);
    if (!hasComponents(folder, tdtPresenceComponents())) {
        co_await download(tdtFolderName(version), tdtPresenceComponents(), std::move(progress));
    }
    co_return folder;
}

QCoro::Task<ParakeetTdtModels> ModelHubParakeetRuntime::loadTdtModels(QString folder, ParakeetTdtVersion version)
{
    if (!hasComponents(folder, tdtPresenceComponents())) {
        throw LocalizedError(incompleteFolderError(folder));
    }
    co_return ParakeetTdtModels {folder, version};
}

std::shared_ptr<ParakeetBatchRecognizer> ModelHubParakeetRuntime::makeBatchRecognizer()
{
    return std::make_shared<UnavailableParakeetBatchRecognizer>();
}

QCoro::Task<> ModelHubParakeetRuntime::downloadStreamingModels(ParakeetStreamingChunk chunk)
{
    co_await download(streamingFolderName(chunk), streamingPresenceComponents(), Progress());
}

std::shared_ptr<ParakeetStreamingRecognizer> ModelHubParakeetRuntime::makeStreamingRecognizer(
    ParakeetStreamingConfiguration)
{
    return std::make_shared<UnavailableParakeetStreamingRecognizer>();
}

}  // namespace platform
