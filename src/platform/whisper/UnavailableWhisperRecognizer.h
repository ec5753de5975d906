#pragma once

#include "platform/WhisperRuntime.h"

namespace platform {

// A model that is on disk but cannot be run: this build has no Whisper inference.
class UnavailableWhisperRecognizer : public WhisperRecognizer
{
public:
    explicit UnavailableWhisperRecognizer(QString modelName);

    QString modelName() const override { return m_modelName; }
    QCoro::Task<std::vector<WhisperTranscriptionResult>> transcribe(
        std::vector<float> samples, WhisperDecodingOptions options) override;
    std::optional<QString> transcriptionUnavailableReason() const override;

private:
    QString m_modelName;
};

}  // namespace platform
