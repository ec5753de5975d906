#pragma once

#include "platform/WhisperRuntime.h"
#include "platform/modelhub/ModelHub.h"
#include "platform/modelhub/ModelHubRepository.h"

namespace platform {

// The Whisper runtime of this build: model folders come from a model hub and live under
// the user's data folder. No Whisper inference is part of this build on Linux, so its
// recognizers report that transcription is unavailable.
class ModelHubWhisperRuntime : public WhisperRuntime
{
public:
    // Models go to `repositoryRoot`/<hub repository>/<model name>.
    // `slowLimit` says when a download that barely moves is given up.
    ModelHubWhisperRuntime(ModelHubLocation hub, QString repositoryRoot, SlowDownloadLimit slowLimit = {});
    ~ModelHubWhisperRuntime() override;

    // $XDG_DATA_HOME/Quillorna/models, with ~/.local/share when the variable is unset.
    static QString standardRepositoryRoot();

    QString repositoryFolder() const override { return m_repository.folder(); }
    QCoro::Task<std::shared_ptr<WhisperRecognizer>> makeRecognizer(
        QString modelName, WhisperRecognizerOptions options) override;
    std::optional<QString> transcriptionUnavailableReason() const override { return unavailableReason(); }

    // Why no Whisper recognizer of this build transcribes.
    static QString unavailableReason();

private:
    ModelHubRepository m_repository;
};

}  // namespace platform
