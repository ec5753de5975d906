#pragma once

#include "platform/AudioEngine.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace platform {
class SerialQueue;
}

namespace quillorna {

// What a capture set-up hands its reconfiguration queue when the audio configuration
// changed.
struct AudioReconfigurationRequest {
    // The serial queue of this capture set-up.
    std::shared_ptr<platform::SerialQueue> queue;
    // Configuration changes handled so far in this set-up; only touched on `queue`.
    std::shared_ptr<int> counter;
    int maxAttempts = 5;
    // Names the speech engine in log lines.
    QString tag;
    // Whether the speech engine still captures.
    std::function<bool()> isActive;
    std::shared_ptr<platform::AudioEngine> engine;
    // Installs the speech engine's tap again on the stopped engine; may throw.
    std::function<void(platform::AudioEngine&)> reinstall;
    // The speech engine's recovery after the audio engine raised an exception.
    std::function<void()> onFatal;
};

// Queues handleAudioReconfiguration() on the request's queue and returns at once.
void scheduleAudioReconfiguration(AudioReconfigurationRequest request);

// Restarts the capture in place after a configuration change, at most `maxAttempts` times
// per set-up, skipping while capture is inactive or the input has no format yet.
void handleAudioReconfiguration(const AudioReconfigurationRequest& request);

// Keeps an exception of the audio engine from ending the process.
class ExceptionCatcher
{
public:
    // Runs `action`; returns the audio engine's exception when it raised one.
    static std::optional<platform::AudioEngineException> catchException(const std::function<void()>& action);
};

}  // namespace quillorna
