#include "platform/whisper/UnavailableWhisperRecognizer.h"

#include "platform/LocalizedError.h"

namespace platform {

UnavailableWhisperRecognizer::UnavailableWhisperRecognizer(QString modelName)
    : m_modelName(std::move(modelName))
{
}

QCoro::Task<std::vector<WhisperTranscriptionResult>> UnavailableWhisperRecognizer::transcribe(
    std::vector<float>, WhisperDecodingOptions)
{
    throw LocalizedError(*transcriptionUnavailableReason());
    co_return {};
}

std::optional<QString> UnavailableWhisperRecognizer::transcriptionUnavailableReason() const
{
    return QStringLiteral("Whisper transcription does not run on Linux in this build: the model %1 is downloaded, "
                          "but no on-device Whisper inference is included. Choose another speech engine.")
        .arg(m_modelName);
}

}  // namespace platform
