#pragma once

#include "engines/StreamingSocket.h"
#include "platform/AudioBuffer.h"
#include "platform/Cancellation.h"
#include "platform/Published.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace platform {
class AudioEngine;
}

namespace quillorna {

class AudioCaptureService;

// The milestones of one capture set-up, for engines that log them.
enum class CaptureStep { engineCreated, inputConfigured, inputFormatRead, tapInstalled, running };

// The microphone of a streaming engine: captures through the shared capture helpers,
// converts each tap buffer on the engine's own serial processing queue (one converter per
// source format, so resampling carries over from buffer to buffer), frames it as the
// service wants it and hands the message to the main thread, in tap order. The audio
// thread only queues buffers. Lives on the main thread.
class StreamingAudioCapture : public QObject
{
    Q_OBJECT

public:
    struct Parameters {
        // Names the capture in the reconfiguration queue and in the restart log lines.
        QString tag;
        QString processingQueueLabel;
        // The log line of a source format without a converter is this, the words
        // "convertAndSend: failed to build converter for " and the format.
        QString converterLogPrefix;
        platform::AudioFormat targetFormat;
        int tapBufferFrames = 4800;
        // When set, a buffer the converter fails on logs this and the converter's reason.
        QString conversionErrorLogPrefix {};
    };
    // Runs on the processing queue: the converted samples (16-bit, little-endian) as one
    // message for the service.
    using AudioFraming = std::function<StreamingMessage(const QByteArray& samples)>;
    // Runs on the main thread with each framed message of the current stream.
    using MessageSink = std::function<void(StreamingMessage message)>;
    // Runs on the main thread at each milestone; may throw at inputFormatRead to refuse an
    // input format, which fails the capture start.
    using StepObserver = std::function<void(CaptureStep step, const platform::AudioFormat& inputFormat)>;

    StreamingAudioCapture(AudioCaptureService& capture, Parameters parameters, AudioFraming frame, MessageSink sink,
        QObject* parent = nullptr);
    ~StreamingAudioCapture() override;

    void setStepObserver(StepObserver observer) { m_stepObserver = std::move(observer); }

    // Whether the tap passes buffers on (the engine is transcribing). Also answers the
    // reconfiguration handling whether capture is still wanted.
    void setForwarding(bool forwarding);
    bool isForwarding() const;

    // Sets up a new capture and starts it. Cancelling ends the start with
    // platform::CancelledError once the engine start under way has ended, with the
    // microphone off.
    QCoro::Task<> start(platform::Cancellation cancellation = {});
    // Whether an audio engine of this capture runs (set once its start succeeded).
    bool isRunning() const { return m_isRunning; }

    // Takes the tap off and stops the audio engine; what was already queued is still sent.
    void stop();
    // Resumes once everything queued before has been converted and its message handed to
    // the sink.
    QCoro::Task<> drain();
    // Ends the stream: stops capture, stops watching the audio configuration, forgets the
    // converter; messages of buffers still queued are dropped.
    void endStream();

    // Builds the capture anew after the audio engine raised an exception during a
    // reconfiguration; the stream goes on.
    QCoro::Task<> restart();

private:
    struct Link;
    static std::function<void(const platform::AudioBuffer&)> tapBlock(std::weak_ptr<Link> link);
    void stopAudioEngine();
    void step(CaptureStep step, const platform::AudioFormat& format = {});

    AudioCaptureService& m_capture;
    Parameters m_parameters;
    MessageSink m_sink;
    std::shared_ptr<Link> m_link;
    StepObserver m_stepObserver;
    // The engine of the current set-up, started or not.
    std::shared_ptr<platform::AudioEngine> m_engine;
    platform::Subscription m_configChangeObserver;
    bool m_isRunning = false;
    bool m_isRestarting = false;
    // Numbers the capture set-ups: a set-up that finishes starting after a newer one began,
    // or after a stop, gives its engine up.
    std::uint64_t m_setUpNumber = 0;
};

}  // namespace quillorna
