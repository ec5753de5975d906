#pragma once

#include "platform/ParakeetRuntime.h"
#include "platform/modelhub/ModelHub.h"
#include "platform/modelhub/ModelHubRepository.h"

namespace platform {

// The Parakeet runtime of this build: model folders come from the model hub that also
// serves the Whisper models and live beside them under the user's data folder. No Parakeet
// inference is part of this build on Linux, so its recognizers load a complete folder but
// report that transcription is unavailable.
class ModelHubParakeetRuntime : public ParakeetRuntime
{
public:
    // Models go to `repositoryRoot`/<hub repository>/<model folder>.
    // `slowLimit` says when a download that barely moves is given up.
    ModelHubParakeetRuntime(ModelHubLocation hub, QString repositoryRoot, SlowDownloadLimit slowLimit = {});
    ~ModelHubParakeetRuntime() override;

    QString modelsFolder() const override { return m_repository.folder(); }
    std::optional<QString> transcriptionUnavailableReason() const override { return unavailableReason(); }
    QCoro::Task<QString> downloadTdtModels(ParakeetTdtVersion version, Progress progress) override;
    QCoro::Task<ParakeetTdtModels> loadTdtModels(QString folder, ParakeetTdtVersion version) override;
    std::shared_ptr<ParakeetBatchRecognizer> makeBatchRecognizer() override;
    QCoro::Task<> downloadStreamingModels(ParakeetStreamingChunk chunk) override;
    std::shared_ptr<ParakeetStreamingRecognizer> makeStreamingRecognizer(
        ParakeetStreamingConfiguration configuration) override;

    // Why no Parakeet recognizer of this build transcribes.
    static QString unavailableReason();

private:
    ModelHubRepository m_repository;
};

}  // namespace platform
