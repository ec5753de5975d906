#pragma once

#include "platform/SpeechRecognition.h"
#include "platform/linux/pocketsphinx/PocketSphinxModels.h"

#include <memory>

namespace platform::pocketsphinx {

class PocketSphinxDecoders;

// Starts decoding the request's audio on a thread of its own: partial results while audio
// comes in (the utterances finished so far and the one under way), one final result after
// the audio ended. Releasing the task stops the thread and its results.
std::unique_ptr<SpeechRecognitionTask> startPocketSphinxTask(const PocketSphinxModel& model,
    std::shared_ptr<PocketSphinxDecoders> decoders, std::shared_ptr<SpeechAudioBufferRecognitionRequest> request,
    SpeechRecognitionResultHandler handler);

}  // namespace platform::pocketsphinx
