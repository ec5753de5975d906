#include "engines/StreamingAudioCapture.h"

#include "pipeline/AudioCaptureService.h"
#include "platform/AudioConverter.h"
#include "platform/AudioEngine.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/SerialQueue.h"

#include <QPointer>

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
    int tapBufferFrames = 0;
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
    , m_capture(capture)
    , m_parameters(std::move(parameters))
    , m_sink(std::move(sink))
    , m_link(std::make_shared<Link>())
{
    m_link->tapBufferFrames = m_parameters.tapBufferFrames;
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

std::function<void(const platform::AudioBuffer&)> StreamingAudioCapture::tapBlock(std::weak_ptr<Link> weakLink)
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

void StreamingAudioCapture::step(CaptureStep step, const platform::AudioFormat& format)
{
    if (m_stepObserver) {
        m_stepObserver(step, format);
    }
}

QCoro::Task<> StreamingAudioCapture::start(platform::Cancellation cancellation)
{
    QPointer<StreamingAudioCapture> self(this);
    const std::uint64_t setUp = ++m_setUpNumber;

    std::shared_ptr<platform::AudioEngine> engine = m_capture.makeEngine();
    m_engine = engine;
    m_isRunning = false;
    step(CaptureStep::engineCreated);
    m_capture.configureSharedMicrophone(*engine);
    step(CaptureStep::inputConfigured);
    step(CaptureStep::inputFormatRead, engine->inputFormat());

    m_link->forgetConverter(m_link);
    engine->removeTap();
    engine->installTap(m_parameters.tapBufferFrames, tapBlock(m_link));
    step(CaptureStep::tapInstalled);

    std::weak_ptr<Link> weakLink = m_link;
    CaptureActions actions;
    actions.isActive = [weakLink] {
        const auto link = weakLink.lock();
        return link && link->isForwarding.load();
    };
    actions.reinstall = [weakLink](platform::AudioEngine& audioEngine) {
        if (const auto link = weakLink.lock()) {
            audioEngine.installTap(link->tapBufferFrames, tapBlock(link));
        }
    };
    actions.onFatal = [weakLink] {
        // The rebuild runs on the main thread, where every other change of the capture happens.
        platform::postToMain(nullptr, [weakLink] {
            const auto link = weakLink.lock();
            if (link && link->owner) {
                link->owner->restart();
            }
        });
    };
    m_configChangeObserver = m_capture.observeConfigurationChanges(engine, m_parameters.tag, std::move(actions));

    co_await m_capture.startAudioEngineWithRetries(engine, AudioCaptureService::startAttempts, cancellation);
    if (!self || setUp != m_setUpNumber || cancellation.isCancelled()) {
        // Stopped, replaced or given up while this start was under way: its microphone goes off.
        engine->stop();
        engine->removeTap();
        if (cancellation.isCancelled()) {
            throw platform::CancelledError();
        }
        co_return;
    }
    m_isRunning = true;
    step(CaptureStep::running);
}

void StreamingAudioCapture::stopAudioEngine()
{
    // A start still under way finds its set-up replaced and stops its engine itself.
    ++m_setUpNumber;
    m_isRunning = false;
    if (const auto engine = std::exchange(m_engine, nullptr)) {
        engine->removeTap();
        engine->stop();
    }
}

void StreamingAudioCapture::stop()
{
    // A configuration change must not bring the stopped microphone back.
    m_configChangeObserver.cancel();
    stopAudioEngine();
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
    stop();
    m_isRestarting = false;
    m_link->forgetConverter(m_link);
}

QCoro::Task<> StreamingAudioCapture::restart()
{
    QPointer<StreamingAudioCapture> self(this);
    const QString prefix = QStringLiteral("[Quillorna][") + m_parameters.tag + QStringLiteral("] ");
    platform::logLine(prefix + QStringLiteral("restartCapture enter"));
    if (!isForwarding()) {
        platform::logLine(prefix + QStringLiteral("restartCapture skipped because capture is inactive"));
        co_return;
    }
    if (m_isRestarting) {
        platform::logLine(prefix + QStringLiteral("restartCapture already in progress"));
        co_return;
    }
    m_isRestarting = true;
    stop();
    const std::uint64_t stream = m_link->stream;
    std::optional<QString> failure;
    try {
        co_await start();
    } catch (...) {
        failure = platform::describeException(std::current_exception());
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        platform::logLine(prefix + QStringLiteral("restartCapture failed: ") + *failure);
    }
    if (stream == m_link->stream) {
        m_isRestarting = false;
    }
    platform::logLine(prefix + QStringLiteral("restartCapture exit"));
}

}  // namespace quillorna
