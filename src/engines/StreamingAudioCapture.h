#pragma once

#include "engines/MicrophoneCapture.h"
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

namespace quillorna {

class AudioCaptureService;

// The microphone of a streaming engine: captures through a MicrophoneCapture,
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
    using StepObserver = MicrophoneCapture::StepObserver;

    StreamingAudioCapture(AudioCaptureService& capture, Parameters parameters, AudioFraming frame, MessageSink sink,
        QObject* parent = nullptr);
    ~StreamingAudioCapture() override;

    void setStepObserver(StepObserver observer) { m_microphone.setStepObserver(std::move(observer)); }

    // Whether the tap passes buffers on (the engine is transcribing). Also answers the
    // reconfiguration handling whether capture is still wanted.
    void setForwarding(bool forwarding);
    bool isForwarding() const;

    // Sets up a new capture and starts it. Cancelling ends the start with
    // platform::CancelledError once the engine start under way has ended, with the
    // microphone off.
    QCoro::Task<> start(platform::Cancellation cancellation = {});
    // Whether an audio engine of this capture runs (set once its start succeeded).
    bool isRunning() const { return m_microphone.isRunning(); }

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
    static platform::AudioEngine::TapBlock tapBlock(std::weak_ptr<Link> link);

    Parameters m_parameters;
    MessageSink m_sink;
    std::shared_ptr<Link> m_link;
    MicrophoneCapture m_microphone;
};

}  // namespace quillorna
