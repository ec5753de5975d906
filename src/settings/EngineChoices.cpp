/*
 * Sorts the selectable engines with a switch that has no default, so a compiler that checks enum
 * switches can report an engine left out.
 */
#include "settings/EngineChoices.h"

namespace quillorna {

bool isCloud(STTEngineType engine)
{
    switch (engine) {
    case STTEngineType::openAIRealtime:
    case STTEngineType::deepgram:
    case STTEngineType::elevenLabsScribe:
        return true;
    case STTEngineType::appleSpeech:
    case STTEngineType::whisper:
    case STTEngineType::parakeet:
    case STTEngineType::parakeetRealtime:
        return false;
    }
    return false;
}

}  // namespace quillorna
