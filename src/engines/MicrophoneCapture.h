#pragma once

#include "platform/AudioBuffer.h"
#include "platform/AudioEngine.h"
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

// The milestones of one capture set-up, for engines that log them.
enum class CaptureStep { engineCreated, inputConfigured, inputFormatRead, tapInstalled, running };

// A speech engine's microphone: each set-up makes a fresh audio engine through the shared
// capture helpers, puts the engine's tap on its input, watches its audio configuration and
// starts it with retries; a stop takes it all down again, and an audio engine that raised
// during a reconfiguration is rebuilt by restart(). What a tap does with its buffers is the
// owner's business. Lives on the main thread.
class MicrophoneCapture : public QObject
{
    Q_OBJECT

public:
    struct Parameters {
        // Names the capture in the reconfiguration queue and in the restart log lines.
        QString tag;
        int tapBufferFrames = 4800;
    };
    // Whether the owner still captures; asked on the reconfiguration queue and on the main
    // thread, so it must be safe to call from any thread.
    using ActiveTest = std::function<bool()>;
    // Makes the tap block of one set-up; called on the main thread at each set-up. The block
    // runs on the capture thread and is installed again after a reconfiguration.
    using TapFactory = std::function<platform::AudioEngine::TapBlock()>;
    // Runs on the main thread at each milestone; may throw at inputFormatRead to refuse an
    // input format, which fails the capture start.
    using StepObserver = std::function<void(CaptureStep step, const platform::AudioFormat& inputFormat)>;

    MicrophoneCapture(AudioCaptureService& capture, Parameters parameters, ActiveTest isActive, TapFactory makeTap,
        QObject* parent = nullptr);
    ~MicrophoneCapture() override;

    void setStepObserver(StepObserver observer) { m_stepObserver = std::move(observer); }

    // Sets up a new capture and starts it. Cancelling ends the start with
    // platform::CancelledError once the engine start under way has ended, with the
    // microphone off.
    QCoro::Task<> start(platform::Cancellation cancellation = {});
    // Whether an audio engine of this capture runs (set once its start succeeded).
    bool isRunning() const { return m_isRunning; }

    // Takes the tap off, stops the audio engine and stops watching its configuration.
    void stop();
    // stop(), and forgets a rebuild under way: it ends without touching the capture state.
    void end();

    // Builds the capture anew after the audio engine raised an exception during a
    // reconfiguration; logs "[Quillorna][<tag>] restartCapture ..." lines.
    QCoro::Task<> restart();
    bool isRestarting() const { return m_isRestarting; }

private:
    void step(CaptureStep step, const platform::AudioFormat& format = {});

    AudioCaptureService& m_capture;
    Parameters m_parameters;
    ActiveTest m_isActive;
    TapFactory m_makeTap;
    StepObserver m_stepObserver;
    // The engine of the current set-up, started or not.
    std::shared_ptr<platform::AudioEngine> m_engine;
    platform::Subscription m_configChangeObserver;
    bool m_isRunning = false;
    bool m_isRestarting = false;
    // Numbers the capture set-ups: a set-up that finishes starting after a newer one began,
    // or after a stop, gives its engine up.
    std::uint64_t m_setUpNumber = 0;
    // Numbers the ends: a rebuild that outlives an end leaves the restart marker alone.
    std::uint64_t m_endNumber = 0;
};

}  // namespace quillorna
