/*
 * Maps model variants to folder names and to paths under modelsFolder(), names the components that
 * show a model is present, and hands out the shared runtime. The presence check itself is passed
 * on to ModelFolderDownload.
 */
#include "platform/ParakeetRuntime.h"

#include "platform/modelhub/ModelFolderDownload.h"
#include "platform/parakeet/ModelHubParakeetRuntime.h"
#include "platform/whisper/ModelHubWhisperRuntime.h"

namespace platform {

QString ParakeetRuntime::tdtFolderName(ParakeetTdtVersion version)
{
    return version == ParakeetTdtVersion::v2 ? QStringLiteral("parakeet-tdt-0.6b-v2-coreml")
                                             : QStringLiteral("parakeet-tdt-0.6b-v3-coreml");
}

QString ParakeetRuntime::streamingFolderName(ParakeetStreamingChunk chunk)
{
    // The name contains a slash, so the chunk sizes are sibling folders: ms320 ends in
    // parakeet-eou-streaming/320ms, and any other value falls back to 160ms.
    return chunk == ParakeetStreamingChunk::ms320 ? QStringLiteral("parakeet-eou-streaming/320ms")
                                                  : QStringLiteral("parakeet-eou-streaming/160ms");
}

QString ParakeetRuntime::tdtModelFolder(ParakeetTdtVersion version) const
{
    return modelsFolder() + QLatin1Char('/') + tdtFolderName(version);
}

QString ParakeetRuntime::streamingModelFolder(ParakeetStreamingChunk chunk) const
{
    return modelsFolder() + QLatin1Char('/') + streamingFolderName(chunk);
}

QStringList ParakeetRuntime::tdtPresenceComponents()
{
    return {QStringLiteral("Encoder.mlmodelc")};
}

QStringList ParakeetRuntime::streamingPresenceComponents()
{
    return {QStringLiteral("streaming_encoder.mlmodelc"), QStringLiteral("decoder.mlmodelc")};
}

bool ParakeetRuntime::hasComponents(const QString& folder, const QStringList& components)
{
    return ModelFolderDownload::hasComponents(folder, components);
}

ParakeetRuntime& ParakeetRuntime::shared()
{
    // Built on the first call, once even when threads race for it. It is destroyed at process
    // exit, so destructors of statics that run later must not use it.
    static ModelHubParakeetRuntime runtime(ModelHubLocation::standard(ModelHubLocation::parakeetRepository()),
        ModelHubWhisperRuntime::standardRepositoryRoot());
    return runtime;
}

}  // namespace platform
