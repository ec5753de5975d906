/*
 * Restarts an audio capture in place after a configuration change. scheduleAudioReconfiguration
 * moves the request into a closure on the set-up's serial queue, where handleAudioReconfiguration
 * counts the change, checks whether a restart is possible, then stops the engine, replaces the tap
 * and starts again. The counter is shared between requests and has no lock, so the handler must
 * run on that queue.
 */
#include "pipeline/AudioReconfiguration.h"

#include "platform/LocalizedError.h"
#include "platform/Log.h"
#include "platform/SerialQueue.h"

namespace quillorna {

void scheduleAudioReconfiguration(AudioReconfigurationRequest request)
{
    // Copied first because the next statement moves the request, and its queue pointer with it,
    // into the closure.
    auto queue = request.queue;
    queue->async([request = std::move(request)] { handleAudioReconfiguration(request); });
}

void handleAudioReconfiguration(const AudioReconfigurationRequest& request)
{
    const QString prefix = QStringLiteral("[Quillorna][") + request.tag + QStringLiteral("-reconfig] ");
    // Every change counts, also one that is then skipped.
    const int count = ++*request.counter;
    // With the default limit of 5, changes 1 to 5 pass this check and the sixth stops here.
    if (count > request.maxAttempts) {
        platform::logLine(prefix
            + QStringLiteral("Exceeded %1 attempts, giving up — input device may be unstable")
                  .arg(request.maxAttempts));
        return;
    }
    if (!request.isActive()) {
        platform::logLine(prefix + QStringLiteral("Ignoring reconfig while capture is inactive"));
        return;
    }
    platform::AudioEngine& engine = *request.engine;
    const platform::AudioFormat native = engine.inputFormat();
    platform::logLine(prefix
        + QStringLiteral("IO unit reconfig fired (#%1) — native=%2Hz × %3ch")
              .arg(count)
              .arg(qint64(native.sampleRate))
              .arg(native.channelCount));
    // The negated comparison also refuses a NaN rate. Returning before stop() leaves the engine
    // and its tap as they were.
    if (!(native.sampleRate > 0) || native.channelCount == 0) {
        platform::logLine(prefix + QStringLiteral("Native format not ready yet, skipping this round"));
        return;
    }

    engine.stop();
    engine.removeTap();
    std::optional<QString> restartError;
    // A LocalizedError is kept as text and merely logged; an AudioEngineException that reaches
    // catchException comes back as a value and leads to onFatal.
    const auto exception = ExceptionCatcher::catchException([&] {
        try {
            request.reinstall(engine);
            // One plain start: retrying belongs to the speech engine's own start.
            engine.start();
        } catch (const platform::LocalizedError& error) {
            restartError = error.localizedDescription();
        }
    });
    if (exception) {
        platform::logLine(prefix + QStringLiteral("Fatal AVAudioEngine exception: ") + exception->name()
            + QStringLiteral(" — ")
            + (exception->reason().isEmpty() ? QStringLiteral("no reason provided") : exception->reason()));
        request.onFatal();
    } else if (restartError) {
        platform::logLine(prefix + QStringLiteral("Restart failed: ") + *restartError);
    } else {
        platform::logLine(prefix + QStringLiteral("Capture restarted successfully"));
    }
}

std::optional<platform::AudioEngineException> ExceptionCatcher::catchException(const std::function<void()>& action)
{
    try {
        action();
    } catch (const platform::AudioEngineException& exception) {
        return exception;
    }
    return std::nullopt;
}

}  // namespace quillorna
