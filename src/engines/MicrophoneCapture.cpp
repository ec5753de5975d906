/*
 * Runs one microphone capture at a time as numbered set-ups. start() takes a number, builds and
 * taps an audio engine, then suspends while it starts; stop() and a newer start() raise the
 * number, so a start that wakes to a different one shuts its own engine down instead of reporting
 * it as running. A fatal error from the configuration observer leads to restart(), which is a
 * stop() followed by a new start().
 */
#include "engines/MicrophoneCapture.h"

#include "pipeline/AudioCaptureService.h"
#include "platform/Log.h"
#include "platform/MainThread.h"

#include <QPointer>

namespace quillorna {

MicrophoneCapture::MicrophoneCapture(
    AudioCaptureService& capture, Parameters parameters, ActiveTest isActive, TapFactory makeTap, QObject* parent)
    : QObject(parent)
    , m_capture(capture)
    , m_parameters(std::move(parameters))
    , m_isActive(std::move(isActive))
    , m_makeTap(std::move(makeTap))
{
}

MicrophoneCapture::~MicrophoneCapture()
{
    end();
}

void MicrophoneCapture::step(CaptureStep step, const platform::AudioFormat& format)
{
    if (m_stepObserver) {
        m_stepObserver(step, format);
    }
}

QCoro::Task<> MicrophoneCapture::start(platform::Cancellation cancellation)
{
    // This object may be destroyed while the start is suspended, so `self` is tested before a
    // member is read again. The local `engine` keeps the audio engine alive until it can be
    // stopped.
    QPointer<MicrophoneCapture> self(this);
    const std::uint64_t setUp = ++m_setUpNumber;

    std::shared_ptr<platform::AudioEngine> engine = m_capture.makeEngine();
    m_engine = engine;
    m_isRunning = false;
    step(CaptureStep::engineCreated);
    m_capture.configureSharedMicrophone(*engine);
    step(CaptureStep::inputConfigured);
    step(CaptureStep::inputFormatRead, engine->inputFormat());

    // One block per set-up: whatever it keeps from buffer to buffer starts afresh here.
    const platform::AudioEngine::TapBlock tap = m_makeTap();
    engine->removeTap();
    engine->installTap(m_parameters.tapBufferFrames, tap);
    step(CaptureStep::tapInstalled);

    CaptureActions actions;
    actions.isActive = m_isActive;
    // Holds the tap and frame count by value, so it needs nothing from this object. Reusing the
    // same block lets what it keeps between buffers survive a reconfiguration.
    actions.reinstall = [tap, frames = m_parameters.tapBufferFrames](
                            platform::AudioEngine& audioEngine) { audioEngine.installTap(frames, tap); };
    actions.onFatal = [self] {
        // The rebuild runs on the main thread, where every other change of the capture happens.
        platform::postToMain(nullptr, [self] {
            if (self) {
                self->restart();
            }
        });
    };
    m_configChangeObserver = m_capture.observeConfigurationChanges(engine, m_parameters.tag, std::move(actions));

    co_await m_capture.startAudioEngineWithRetries(engine, AudioCaptureService::startAttempts, cancellation);
    // If start number 1 is suspended when stop() raises the number to 2, the two differ and the
    // start gives up. A replaced start returns quietly; a cancelled one throws.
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

void MicrophoneCapture::stop()
{
    // A configuration change must not bring the stopped microphone back.
    m_configChangeObserver.cancel();
    // A start still under way finds its set-up replaced and stops its engine itself.
    ++m_setUpNumber;
    m_isRunning = false;
    // Emptying m_engine first means a repeated stop() finds no engine to take down.
    if (const auto engine = std::exchange(m_engine, nullptr)) {
        engine->removeTap();
        engine->stop();
    }
}

void MicrophoneCapture::end()
{
    stop();
    ++m_endNumber;
    m_isRestarting = false;
}

QCoro::Task<> MicrophoneCapture::restart()
{
    QPointer<MicrophoneCapture> self(this);
    const QString prefix = QStringLiteral("[Quillorna][") + m_parameters.tag + QStringLiteral("] ");
    platform::logLine(prefix + QStringLiteral("restartCapture enter"));
    if (!m_isActive()) {
        platform::logLine(prefix + QStringLiteral("restartCapture skipped because capture is inactive"));
        co_return;
    }
    if (m_isRestarting) {
        platform::logLine(prefix + QStringLiteral("restartCapture already in progress"));
        co_return;
    }
    m_isRestarting = true;
    // Not end(), which would clear the restart marker just set and change the number read next.
    stop();
    const std::uint64_t ends = m_endNumber;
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
    // After an end() a newer restart may own the marker; clearing it here would let another
    // rebuild start beside that one.
    if (ends == m_endNumber) {
        m_isRestarting = false;
    }
    platform::logLine(prefix + QStringLiteral("restartCapture exit"));
}

}  // namespace quillorna
