/*
 * Implements a recognizer that keeps its model's name and refuses every transcription with the
 * runtime's reason.
 */
#include "platform/whisper/UnavailableWhisperRecognizer.h"

#include "platform/LocalizedError.h"
#include "platform/whisper/ModelHubWhisperRuntime.h"

namespace platform {

UnavailableWhisperRecognizer::UnavailableWhisperRecognizer(QString modelName)
    : m_modelName(std::move(modelName))
{
}

QCoro::Task<std::vector<WhisperTranscriptionResult>> UnavailableWhisperRecognizer::transcribe(
    std::vector<float>, WhisperDecodingOptions)
{
    throw LocalizedError(*transcriptionUnavailableReason());
    // Never reached, but co_return makes this function a coroutine, so the exception is kept in
    // the task and thrown where that is awaited.
    co_return {};
}

std::optional<QString> UnavailableWhisperRecognizer::transcriptionUnavailableReason() const
{
    return ModelHubWhisperRuntime::unavailableReason();
}

}  // namespace platform
