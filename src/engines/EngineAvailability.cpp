/*
 * Turns an engine type into the reason it cannot transcribe here, asking only the runtime behind
 * that type, and turns the presence of a reason into a note after the engine's displayed name.
 */
#include "engines/EngineAvailability.h"

#include "pipeline/EngineChoice.h"
#include "platform/ParakeetRuntime.h"
#include "platform/WhisperRuntime.h"

namespace quillorna {

std::optional<QString> transcriptionUnavailableReason(STTEngineType type)
{
    switch (type) {
    case STTEngineType::whisper:
        return platform::WhisperRuntime::shared().transcriptionUnavailableReason();
    case STTEngineType::parakeet:
    case STTEngineType::parakeetRealtime:
        return platform::ParakeetRuntime::shared().transcriptionUnavailableReason();
    // Other engines have no runtime to ask, so their names stay bare.
    default:
        return std::nullopt;
    }
}

QString offeredEngineName(STTEngineType type)
{
    const QString name = displayName(type);
    return transcriptionUnavailableReason(type) ? name + QStringLiteral(" (") + cannotTranscribeNote + u')' : name;
}

}  // namespace quillorna
