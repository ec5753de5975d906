#pragma once

#include "engines/MicrophoneCapture.h"
#include "engines/SampleBuffer.h"
#include "pipeline/STTEngineProtocol.h"
#include "platform/AudioBuffer.h"
#include "platform/Cancellation.h"
#include "platform/LocalizedError.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace platform {
class Clock;
}

namespace quillorna {

class AudioCaptureService;

// One dictation of an on-device engine: its results go to its own callback, which its stop
// clears.
struct OnDeviceDictationState {
    TranscriptionResultHandler onResult;
    // Cleared when its stop begins.
    bool isRunning = true;
    // Ends its preview or feed loop.
    platform::Cancellation loop;

    void endRunning()
    {
        isRunning = false;
        loop.cancel();
    }
    void deliver(const QString& text, bool isFinal) const
    {
        if (onResult) {
            onResult(text, isFinal);
        }
    }
};

// The model it found or loaded at its start serves all of a dictation (previews, feeds
// and its stop), whatever happens to the engine's model meanwhile.
template <typename Recognizer> struct OnDeviceDictation : OnDeviceDictationState {
    std::shared_ptr<Recognizer> recognizer;
};

// The microphone of an on-device engine: 8192-frame tap buffers, brought to 16 kHz mono on
// the audio thread (channel 0 only) and appended to the dictation's sample buffer while the
// engine transcribes. Also runs the periodic preview of the batch engines. Lives on the
// main thread.
class OnDeviceCapture : public QObject
{
    Q_OBJECT

public:
    static constexpr int tapBufferFrames = 8192;
    // Previews begin only above one second of audio.
    static constexpr std::size_t previewMinimumSamples = 16000;
    static constexpr std::chrono::milliseconds previewInterval {2000};

    // `tag` names the capture: "whisper", "parakeet" or "parakeet-realtime".
    OnDeviceCapture(AudioCaptureService& capture, QString tag, QObject* parent = nullptr);
    ~OnDeviceCapture() override;

    const QString& tag() const { return m_tag; }
    SampleBuffer& samples() { return m_link->samples; }
    bool isTranscribing() const { return m_link->isTranscribing; }
    bool isCapturing() const { return m_microphone.isRunning(); }
    bool isRestartingCapture() const { return m_microphone.isRestarting(); }

    // The dictation set-up: an empty sample buffer, buffers wanted from now on.
    void beginDictation();
    // Sets up the microphone and starts it; throws what the start throws.
    QCoro::Task<> startCapture();
    // No more buffers wanted, the microphone off, a rebuild forgotten; the samples stay.
    void endCapture();
    // The stop teardown: endCapture(), then every sample of the dictation, leaving the
    // buffer empty.
    std::vector<float> tearDown();
    // Ends a dictation that could not start, or whose engine goes: nothing of it keeps
    // running and its callback is cleared; its samples are dropped.
    void abandon(OnDeviceDictationState& dictation);
    // Throws why `recognizer` can never transcribe, when it says so; a start asks before
    // the microphone opens.
    template <typename Recognizer> static void refuseUnavailable(const Recognizer& recognizer)
    {
        if (const auto reason = recognizer.transcriptionUnavailableReason()) {
            throw platform::LocalizedError(*reason);
        }
    }
    // Rebuilds the capture after the audio engine raised during a reconfiguration; the
    // samples so far stay and the new capture appends after them.
    QCoro::Task<> restartCapture();

    // What one preview does with a copy of every sample so far.
    using Preview = std::function<QCoro::Task<>(std::vector<float> samples)>;
    // Every 2 s on `clock`, until `cancellation` is requested or the dictation ends: hands a
    // copy of the samples to `preview` when there are more than one second of them, and
    // awaits it before the next 2 s begin.
    QCoro::Task<> runPreviewLoop(platform::Clock& clock, platform::Cancellation cancellation, Preview preview);

    // A buffer of the runtimes' format (16 kHz, mono, 32-bit float) holding `samples`.
    static platform::AudioBuffer makePCMBuffer(std::span<const float> samples);

private:
    struct Link {
        std::atomic<bool> isTranscribing {false};
        SampleBuffer samples;
    };

    QString m_tag;
    std::shared_ptr<Link> m_link;
    MicrophoneCapture m_microphone;
};

}  // namespace quillorna
