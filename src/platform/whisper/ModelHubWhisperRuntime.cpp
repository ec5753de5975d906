/*
 * Makes recognizers for Whisper models, first downloading a model's folder when it is not
 * complete, though the recognizers it hands out cannot transcribe. The text that explains this is
 * kept in unavailableReason, which the recognizer calls too, so both report the same reason.
 */
#include "platform/whisper/ModelHubWhisperRuntime.h"

#include "platform/LocalizedError.h"
#include "platform/XdgBaseFolders.h"
#include "platform/whisper/UnavailableWhisperRecognizer.h"

namespace platform {

ModelHubWhisperRuntime::ModelHubWhisperRuntime(
    ModelHubLocation hub, QString repositoryRoot, SlowDownloadLimit slowLimit)
    : m_repository(std::move(hub), repositoryRoot, QStringLiteral("whisper-runtime"), slowLimit)
{
}

ModelHubWhisperRuntime::~ModelHubWhisperRuntime() = default;

QString ModelHubWhisperRuntime::standardRepositoryRoot()
{
    return xdgDataHome() + QStringLiteral("/Quillorna/models");
}

QString ModelHubWhisperRuntime::unavailableReason()
{
    return QStringLiteral("Whisper transcription does not run on Linux in this build: no on-device Whisper "
                          "inference is included. Choose another speech engine in Settings \u2192 Dictation.");
}

QCoro::Task<std::shared_ptr<WhisperRecognizer>> ModelHubWhisperRuntime::makeRecognizer(
    QString modelName, WhisperRecognizerOptions options)
{
    // Comes first because the name becomes part of a folder path in the next check.
    if (!isSafeModelName(modelName)) {
        throw LocalizedError(QStringLiteral("\"%1\" is not the name of a Whisper model.").arg(modelName));
    }
    if (!isCompleteModelFolder(modelFolder(modelName))) {
        if (!options.downloadAllowed) {
            throw LocalizedError(QStringLiteral("The Whisper model %1 is not downloaded.").arg(modelName));
        }
        // Reached only when the folder is missing or incomplete and downloading is allowed. An
        // exception from the download passes on to whoever awaits this task, and no recognizer is
        // made.
        co_await m_repository.download(modelName, QStringList(presenceComponent()), options.verbose);
    }
    co_return std::make_shared<UnavailableWhisperRecognizer>(modelName);
}

}  // namespace platform
