/*
 * Derives model paths from the repository folder that the concrete runtime supplies, and judges a
 * model folder complete by one component alone.
 */
#include "platform/WhisperRuntime.h"

#include "platform/whisper/ModelHubWhisperRuntime.h"

#include "platform/modelhub/ModelFolderDownload.h"

namespace platform {
QString WhisperRuntime::modelFolder(const QString& modelName) const
{
    return repositoryFolder() + QLatin1Char('/') + modelName;
}

QString WhisperRuntime::presenceComponent()
{
    return QStringLiteral("MelSpectrogram.mlmodelc");
}

bool WhisperRuntime::isCompleteModelFolder(const QString& folder)
{
    return ModelFolderDownload::hasComponents(folder, {presenceComponent()});
}

WhisperRuntime& WhisperRuntime::shared()
{
    // Built on the first call and kept until the program exits, so callers may hold the reference.
    static ModelHubWhisperRuntime runtime(
        ModelHubLocation::standard(), ModelHubWhisperRuntime::standardRepositoryRoot());
    return runtime;
}

}  // namespace platform
