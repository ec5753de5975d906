#include "engines/StreamingAudioCapture.h"

#include "platform/AudioConverter.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/SerialQueue.h"

#include <atomic>
#include <cmath>
#include <coroutine>

namespace quillorna {
namespace {

// Resumes on the main thread once every item queued before it has run; their messages are
// posted to the main thread ahead of the resumption.
struct QueueDrain {
    std::shared_ptr<platform::SerialQueue> queue;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> awaiting)
    {
        queue->async([awaiting] { platform::postToMain(nullptr, [awaiting] { awaiting.resume(); }); });
    }
    void await_resume() const noexcept { }
};

}  // namespace

// What the tap (capture thread), the processing queue and the reconfiguration actions share
// with the capture object.
struct StreamingAudioCapture::Link {
    std::atomic<bool> isForwarding {false};
    // Numbers the streams: a message of an ended stream is dropped on the main thread.
    std::atomic<std::uint64_t> stream {0};
    platform::AudioFormat target;
    QString converterLogPrefix;
    QString conversionErrorLogPrefix;
    AudioFraming frame;
    std::shared_ptr<platform::SerialQueue> queue;

    // Used only on the queue.
    std::unique_ptr<platform::AudioConverter> converter;

    // Used only on the main thread; null once the capture object is gone.
    StreamingAudioCapture* owner = nullptr;

    void forgetConverter(const std::shared_ptr<Link>& self)
    {
        queue->async([self] { self->converter.reset(); });
    }

    // On the queue.
    void convertAndSend(const std::shared_ptr<Link>& self, const platform::AudioBuffer& buffer, std::uint64_t ofStream)
    {
        const platform::AudioFormat& source = buffer.format();
        if (!converter || converter->sourceFormat() != source) {
            converter = platform::AudioConverter::make(source, target);
            if (!converter) {
                platform::logLine(converterLogPrefix + QStringLiteral("convertAndSend: failed to build converter for ")
                    + source.description());
                return;
            }
        }
        // A buffer too short for one output frame, or a format without a rate, gives nothing.
        const double capacity = std::floor(double(buffer.frameLength()) * target.sampleRate / source.sampleRate);
        if (!std::isfinite(capacity) || capacity < 1) {
            return;
        }
        const auto converted = converter->convert(buffer);
        if (!converted) {
            if (!conversionErrorLogPrefix.isEmpty()) {
                platform::logLine(conversionErrorLogPrefix + converter->lastError());
            }
            return;
        }
        if (converted->isEmpty()) {
            return;
        }
        StreamingMessage message = frame(converted->data());
        platform::postToMain(nullptr, [self, ofStream, message = std::move(message)]() mutable {
            if (self->owner && ofStream == self->stream && self->owner->m_sink) {
                self->owner->m_sink(std::move(message));
            }
        });
    }
};

StreamingAudioCapture::StreamingAudioCapture(
    AudioCaptureService& capture, Parameters parameters, AudioFraming frame, MessageSink sink, QObject* parent)
    : QObject(parent)
    , m_parameters(std::move(parameters))
    , m_sink(std::move(sink))
    , m_link(std::make_shared<Link>())
    , m_microphone(
          capture, {m_parameters.tag, m_parameters.tapBufferFrames},
          [weakLink = std::weak_ptr<Link>(m_link)] {
              const auto link = weakLink.lock();
              return link && link->isForwarding.load();
          },
          [weakLink = std::weak_ptr<Link>(m_link)]() -> platform::AudioEngine::TapBlock {
              // Each set-up converts afresh: a new device may have a new format.
              if (const auto link = weakLink.lock()) {
                  link->forgetConverter(link);
              }
              return tapBlock(weakLink);
          })
{
    m_link->target = m_parameters.targetFormat;
    m_link->converterLogPrefix = m_parameters.converterLogPrefix;
    m_link->conversionErrorLogPrefix = m_parameters.conversionErrorLogPrefix;
    m_link->frame = std::move(frame);
    m_link->queue = std::make_shared<platform::SerialQueue>(m_parameters.processingQueueLabel);
    m_link->owner = this;
}

StreamingAudioCapture::~StreamingAudioCapture()
{
    m_link->owner = nullptr;
    endStream();
}

void StreamingAudioCapture::setForwarding(bool forwarding)
{
    m_link->isForwarding = forwarding;
}

bool StreamingAudioCapture::isForwarding() const
{
    return m_link->isForwarding;
}

platform::AudioEngine::TapBlock StreamingAudioCapture::tapBlock(std::weak_ptr<Link> weakLink)
{
    return [weakLink = std::move(weakLink)](const platform::AudioBuffer& buffer) {
        auto link = weakLink.lock();
        if (!link || !link->isForwarding) {
            return;
        }
        const std::uint64_t stream = link->stream;
        link->queue->async([link, buffer, stream] { link->convertAndSend(link, buffer, stream); });
    };
}

QCoro::Task<> StreamingAudioCapture::start(platform::Cancellation cancellation)
{
    return m_microphone.start(std::move(cancellation));
}

void StreamingAudioCapture::stop()
{
    m_microphone.stop();
}

QCoro::Task<> StreamingAudioCapture::drain()
{
    // A named awaiter: g++ 12 destroys a braced temporary awaited in place twice.
    QueueDrain drained {m_link->queue};
    co_await drained;
}

void StreamingAudioCapture::endStream()
{
    m_link->isForwarding = false;
    ++m_link->stream;
    m_microphone.end();
    m_link->forgetConverter(m_link);
}

QCoro::Task<> StreamingAudioCapture::restart()
{
    return m_microphone.restart();
}

}  // namespace quillorna
