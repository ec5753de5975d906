#pragma once

#include "settings/EngineChoices.h"

#include <QString>

#include <optional>

namespace quillorna {

// Why an engine of `type` can never transcribe in this build, as a sentence for the user,
// or none when it can. Asks the on-device runtimes of the running program without loading
// or downloading anything; the views that offer engines show it.
std::optional<QString> transcriptionUnavailableReason(STTEngineType type);

// The short note beside the name of an engine that cannot transcribe in this build.
inline const QString cannotTranscribeNote = QStringLiteral("does not run in this build");

// The engine's name as a list of engines offers it: with cannotTranscribeNote in brackets
// when it cannot transcribe in this build.
QString offeredEngineName(STTEngineType type);

}  // namespace quillorna
