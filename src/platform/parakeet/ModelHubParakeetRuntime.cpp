/*
 * Fetches Parakeet model folders through a ModelHubRepository and hands out recognizers that
 * cannot transcribe. Downloading and loading work by checking for the required components on disk,
 * so a folder can be fetched and accepted without any inference. The recognizers make the same
 * check when they load, then answer requests for text with the reason from unavailableReason().
 * Callers can ask for that reason beforehand instead of running into the error.
 */
#include "platform/parakeet/ModelHubParakeetRuntime.h"

#include "platform/LocalizedError.h"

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
        // An incomplete folder is reported as such here, so the user hears of a missing download
        // before hearing that transcription is unavailable.
        if (!ParakeetRuntime::hasComponents(models.folder, ParakeetRuntime::tdtPresenceComponents())) {
            throw LocalizedError(incompleteFolderError(models.folder));
        }
        co_return;
    }
    QCoro::Task<QString> transcribe(AudioBuffer, ParakeetAudioSource) override
    {
        throw LocalizedError(ModelHubParakeetRuntime::unavailableReason());
        // Never reached, but a co_return makes this function a coroutine: the error then travels
        // in the task and is thrown where the caller awaits it, not at the call itself.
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
        // Checks the streaming components, which are listed separately from the TDT ones that the
        // batch recognizer asks for.
        if (!ParakeetRuntime::hasComponents(folder, ParakeetRuntime::streamingPresenceComponents())) {
            throw LocalizedError(incompleteFolderError(folder));
        }
        co_return;
    }
    // The handler is dropped, since process() throws before there could be a partial transcript.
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
    // Succeeds, unlike process() and finish(): there is no state to clear.
    QCoro::Task<> reset() override { co_return; }
    std::optional<QString> transcriptionUnavailableReason() const override
    {
        return ModelHubParakeetRuntime::unavailableReason();
    }
};

}  // namespace

ModelHubParakeetRuntime::ModelHubParakeetRuntime(
    ModelHubLocation hub, QString repositoryRoot, SlowDownloadLimit slowLimit)
    : m_repository(std::move(hub), repositoryRoot, QStringLiteral("parakeet-runtime"), slowLimit)
{
}

ModelHubParakeetRuntime::~ModelHubParakeetRuntime() = default;

QString ModelHubParakeetRuntime::unavailableReason()
{
    return QStringLiteral("Parakeet transcription does not run on Linux in this build: no on-device Parakeet "
                          "inference is included. Choose another speech engine in Settings \u2192 Dictation.");
}

QCoro::Task<QString> ModelHubParakeetRuntime::downloadTdtModels(ParakeetTdtVersion version, Progress progress)
{
    const QString folder = tdtModelFolder(version);
    // A folder that already has its components is returned without using the network, and
    // `progress` is then never called.
    if (!hasComponents(folder, tdtPresenceComponents())) {
        co_await m_repository.download(tdtFolderName(version), tdtPresenceComponents(), true, std::move(progress));
    }
    co_return folder;
}

QCoro::Task<ParakeetTdtModels> ModelHubParakeetRuntime::loadTdtModels(QString folder, ParakeetTdtVersion version)
{
    // Reads no model data; the result only pairs the folder with its version for a recognizer's
    // initialize(), which checks the components again.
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
    // Asks the repository every time, with no check for a complete folder first as in
    // downloadTdtModels(), and passes no progress callback.
    co_await m_repository.download(streamingFolderName(chunk), streamingPresenceComponents(), true);
}

std::shared_ptr<ParakeetStreamingRecognizer> ModelHubParakeetRuntime::makeStreamingRecognizer(
    ParakeetStreamingConfiguration)
{
    // The configuration is ignored, as nothing will be transcribed with it.
    return std::make_shared<UnavailableParakeetStreamingRecognizer>();
}

}  // namespace platform
