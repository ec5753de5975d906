/*
 * Records from a PulseAudio source and hands the audio to one tap in buffers of a fixed size.
 * start() picks the source, opens a stream and waits for the server to accept it; the event thread
 * then carries samples from onStreamReadable() through deliver() to the tap. The event-loop lock
 * guards m_stream, m_stateMutex the source and stream state, m_tapMutex the tap and its pending
 * samples; the event-loop lock is taken before either mutex. When the server ends the stream or
 * the source changes, observers are notified and the engine stays stopped until start() is called
 * again.
 */
#include "platform/linux/pulse/PulseAudioEngine.h"

#include "platform/LocalizedError.h"
#include "platform/linux/pulse/PulseAudioHardware.h"

#include <chrono>

namespace platform::pulse {
namespace {

using namespace std::chrono_literals;

constexpr auto streamOpenTimeout = 5s;

// Without a context there is no error to ask for, so the connection counts as terminated.
QString serverError(pa_context* context)
{
    return QString::fromUtf8(pa_strerror(context ? pa_context_errno(context) : PA_ERR_CONNECTIONTERMINATED));
}

}  // namespace

PulseAudioEngine::PulseAudioEngine(
    std::shared_ptr<PulseConnection> connection, std::shared_ptr<PulseDeviceNumbers> numbers)
    : m_connection(std::move(connection))
    , m_numbers(std::move(numbers))
{
    // The callback captures this, which is why the destructor cancels the subscription before the
    // members go.
    m_deviceSubscription = m_connection->observeDevices([this] { onDevicesChanged(); });
}

PulseAudioEngine::~PulseAudioEngine()
{
    MainloopLock lock(m_connection->mainloop());
    // Under the event lock no device callback can be running for this engine.
    m_deviceSubscription.cancel();
    closeStream();
}

// The chosen source wins while the snapshot lists it, else the server's default. The choice is
// kept while its device is absent, so it applies again once the device returns.
std::optional<PulseSource> PulseAudioEngine::sourceToRecord(const PulseSnapshot& snapshot) const
{
    std::lock_guard lock(m_stateMutex);
    if (m_chosenSource) {
        if (const PulseSource* chosen = snapshot.source(*m_chosenSource)) {
            return *chosen;
        }
    }
    if (const PulseSource* fallback = snapshot.source(snapshot.defaultSourceName)) {
        return *fallback;
    }
    return std::nullopt;
}

AudioFormat PulseAudioEngine::inputFormat() const
{
    const auto source = sourceToRecord(m_connection->snapshot());
    if (!source) {
        return {};
    }
    return AudioFormat {double(source->sampleSpec.rate), int(source->sampleSpec.channels), AudioSampleType::float32};
}

void PulseAudioEngine::installTap(int bufferFrames, TapBlock block)
{
    std::lock_guard lock(m_tapMutex);
    if (m_tap) {
        throw AudioEngineException(QStringLiteral("TapAlreadyInstalled"), QStringLiteral("bus 0 already has a tap"));
    }
    m_tap = std::move(block);
    // At least one frame: with zero, the loop in deliver() would never advance.
    m_tapFrames = std::max(1, bufferFrames);
    m_pendingSamples.clear();
}

// Waits for a tap call in progress, since deliver() holds the same mutex; once this returns, the
// block is not called again.
void PulseAudioEngine::removeTap()
{
    std::lock_guard lock(m_tapMutex);
    m_tap = nullptr;
    m_pendingSamples.clear();
}

InputDeviceSwitch PulseAudioEngine::setInputDevice(std::uint32_t deviceID)
{
    const auto name = m_numbers->sourceName(deviceID);
    if (!name || !m_connection->snapshot().source(*name)) {
        // What the input says to a device it does not know.
        return InputDeviceSwitch {0, PA_ERR_NOENTITY, 0};
    }
    std::lock_guard lock(m_stateMutex);
    // Only records the choice. An open stream stays on its source until the next start() or device
    // change looks at it.
    m_chosenSource = *name;
    return {};
}

// Blocks until the stream is ready, fails or times out, and throws LocalizedError on failure. It
// must not run on the event thread, which has to deliver the state changes it waits for.
void PulseAudioEngine::start()
{
    if (m_isRunning) {
        return;
    }
    QString connectionError;
    if (!m_connection->ensureConnected(&connectionError)) {
        throw LocalizedError(QStringLiteral("Cannot reach the sound server: ") + connectionError);
    }
    const auto source = sourceToRecord(m_connection->snapshot());
    if (!source) {
        throw LocalizedError(QStringLiteral("No audio input device is available."));
    }
    const pa_sample_spec spec {PA_SAMPLE_FLOAT32NE, source->sampleSpec.rate, source->sampleSpec.channels};
    const AudioFormat format {double(spec.rate), int(spec.channels), AudioSampleType::float32};
    if (!pa_sample_spec_valid(&spec) || !pa_channel_map_valid(&source->channelMap)) {
        throw LocalizedError(QStringLiteral("The input device \"%1\" refused the audio format (%2).")
                                 .arg(source->description, format.description()));
    }
    {
        MainloopLock lock(m_connection->mainloop());
        // A stream the server ended is still held here, because onStreamState() only clears
        // m_isRunning.
        closeStream();
        {
            std::lock_guard state(m_stateMutex);
            // Clears the previous stream's state; a leftover PA_STREAM_READY would end the wait
            // below at once.
            m_streamState = PA_STREAM_UNCONNECTED;
        }
        {
            // Known before the first audio arrives, which may be at once.
            std::lock_guard tap(m_tapMutex);
            m_streamFormat = format;
            m_pendingSamples.clear();
        }
        m_stream = pa_stream_new(m_connection->context(), "Dictation", &spec, &source->channelMap);
        if (!m_stream) {
            throw LocalizedError(
                QStringLiteral("The input device \"%1\" refused the audio format (%2): %3")
                    .arg(source->description, format.description(), serverError(m_connection->context())));
        }
        // Set before connecting: PA_STREAM_IS_GOOD is false for an unconnected stream, so the wait
        // relies on this callback having recorded the move to creating.
        pa_stream_set_state_callback(m_stream, &PulseAudioEngine::onStreamState, this);
        pa_stream_set_read_callback(m_stream, &PulseAudioEngine::onStreamReadable, this);
        pa_buffer_attr attributes {};
        attributes.maxlength = std::uint32_t(-1);
        attributes.fragsize
            = std::uint32_t(pa_usec_to_bytes(pa_usec_t(std::chrono::microseconds(fragmentDuration).count()), &spec));
        if (pa_stream_connect_record(m_stream, source->name.constData(), &attributes, PA_STREAM_ADJUST_LATENCY) < 0) {
            // Read before closeStream(), whose calls on the same context could replace the error.
            const QString reason = serverError(m_connection->context());
            closeStream();
            throw LocalizedError(
                QStringLiteral("The input device \"%1\" could not be opened: %2").arg(source->description, reason));
        }
    }
    // The event-loop lock is released by now, so that the event thread can run the callbacks that
    // wake this wait.
    std::unique_lock state(m_stateMutex);
    const bool settled = m_streamStateChanged.wait_for(state, streamOpenTimeout,
        [this] { return m_streamState == PA_STREAM_READY || !PA_STREAM_IS_GOOD(m_streamState); });
    const bool isReady = settled && m_streamState == PA_STREAM_READY;
    if (isReady) {
        m_sourceInUse = source->name;
        // Set while m_stateMutex is held. A failure reported just after must take that mutex
        // first, so onStreamState() finds the engine running and notifies.
        m_isRunning = true;
        return;
    }
    // onStreamState() takes m_stateMutex under the event-loop lock; holding it while asking for
    // that lock could deadlock.
    state.unlock();
    QString reason;
    {
        MainloopLock lock(m_connection->mainloop());
        reason = settled ? serverError(m_connection->context()) : QStringLiteral("the sound server did not answer");
        closeStream();
    }
    throw LocalizedError(
        QStringLiteral("The input device \"%1\" could not be opened: %2").arg(source->description, reason));
}

void PulseAudioEngine::stop()
{
    MainloopLock lock(m_connection->mainloop());
    closeStream();
}

// The caller must hold the event-loop lock. Calling it without an open stream does no harm.
void PulseAudioEngine::closeStream()
{
    m_isRunning = false;
    if (!m_stream) {
        return;
    }
    // Our own ending of the stream is no configuration change.
    pa_stream_set_state_callback(m_stream, nullptr, nullptr);
    pa_stream_set_read_callback(m_stream, nullptr, nullptr);
    pa_stream_disconnect(m_stream);
    pa_stream_unref(m_stream);
    m_stream = nullptr;
    std::lock_guard tap(m_tapMutex);
    // Otherwise the next recording would begin with the tail of this one.
    m_pendingSamples.clear();
}

void PulseAudioEngine::onStreamState(pa_stream* stream, void* self)
{
    auto* engine = static_cast<PulseAudioEngine*>(self);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    {
        std::lock_guard lock(engine->m_stateMutex);
        engine->m_streamState = state;
    }
    engine->m_streamStateChanged.notify_all();
    // The exchange makes one loss notify once. While start() is still waiting the flag is false,
    // so a failed opening is reported by its exception alone.
    if (!PA_STREAM_IS_GOOD(state) && engine->m_isRunning.exchange(false)) {
        // The server ended the stream (its input went away, or the server itself).
        engine->m_configurationObservers.notify();
    }
}

void PulseAudioEngine::onStreamReadable(pa_stream* stream, size_t, void* self)
{
    auto* engine = static_cast<PulseAudioEngine*>(self);
    while (pa_stream_readable_size(stream) > 0) {
        const void* data = nullptr;
        size_t bytes = 0;
        if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) {
            return;
        }
        // A hole in the stream has no data; it is skipped like silence that never came.
        if (data) {
            engine->deliver(static_cast<const float*>(data), bytes / sizeof(float));
        }
        // A hole must be dropped too, or the next peek would return it again.
        pa_stream_drop(stream);
    }
}

// Gathers the server's fragments into buffers of the tap's size. For 1024 stereo frames a buffer
// takes 2048 samples: with 5000 pending, the tap is called twice and 904 samples wait for the next
// fragment. The tap runs with m_tapMutex held, so it must not call installTap() or removeTap().
void PulseAudioEngine::deliver(const float* samples, size_t count)
{
    std::lock_guard lock(m_tapMutex);
    if (!m_tap || !m_streamFormat.isValid()) {
        return;
    }
    m_pendingSamples.insert(m_pendingSamples.end(), samples, samples + count);
    const size_t samplesPerBuffer = size_t(m_tapFrames) * size_t(m_streamFormat.channelCount);
    size_t offset = 0;
    while (m_pendingSamples.size() - offset >= samplesPerBuffer) {
        m_tap(AudioBuffer::fromFloats(m_streamFormat, {m_pendingSamples.data() + offset, samplesPerBuffer}));
        offset += samplesPerBuffer;
    }
    m_pendingSamples.erase(m_pendingSamples.begin(), m_pendingSamples.begin() + std::ptrdiff_t(offset));
}

void PulseAudioEngine::onDevicesChanged()
{
    const auto source = sourceToRecord(m_connection->snapshot());
    const std::optional<QByteArray> nextSource = source ? std::optional(source->name) : std::nullopt;
    {
        std::lock_guard lock(m_stateMutex);
        // An engine that never recorded has no configuration to lose.
        if (!m_sourceInUse || *m_sourceInUse == nextSource.value_or(QByteArray())) {
            return;
        }
        // Remembered before notifying, so a further event with the same source does nothing. An
        // empty name stands for no source at all.
        m_sourceInUse = nextSource.value_or(QByteArray());
    }
    // Runs on the event thread with its lock held, as closeStream() needs.
    closeStream();
    m_configurationObservers.notify();
}

Subscription PulseAudioEngine::observeConfigurationChange(std::function<void()> observer)
{
    return m_configurationObservers.add(std::move(observer));
}

}  // namespace platform::pulse
