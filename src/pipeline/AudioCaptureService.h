#pragma once

#include "pipeline/AudioInputDevice.h"
#include "platform/Cancellation.h"
#include "platform/LocalizedError.h"
#include "platform/Published.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace platform {
class AudioEngine;
class AudioHardware;
class Clock;
}  // namespace platform

namespace quillorna {

class AppSettings;

// An engine start attempt that did not finish within its time.
class AudioStartTimeoutError : public platform::LocalizedError
{
public:
    AudioStartTimeoutError()
        : LocalizedError(QStringLiteral("engine.start() timed out after 4s (audio unit may be hung)"))
    {
    }
    static QString domain() { return QStringLiteral("Quillorna.audio"); }
    static constexpr int code = -2;
};

// A speech engine's part in the restart after a configuration change. The actions are
// called on the capture set-up's reconfiguration queue.
struct CaptureActions {
    // Whether the speech engine still captures.
    std::function<bool()> isActive;
    // Installs the speech engine's tap on the given (stopped) audio engine again.
    std::function<void(platform::AudioEngine&)> reinstall;
    // Rebuilds the capture after the audio engine raised an exception.
    std::function<void()> onFatal;
};

// The microphone operations every speech engine shares: the device list for the picker,
// pointing a fresh audio engine at the chosen input, starting it with retries, and the
// restart after a configuration change. Keeps no state of its own: each call asks the
// hardware afresh.
class AudioCaptureService
{
public:
    static constexpr int startAttempts = 5;

    AudioCaptureService(platform::AudioHardware& hardware, AppSettings& settings, platform::Clock& clock);

    // On the system's audio hardware, the shared settings and the system clock.
    static AudioCaptureService& shared();

    // Every device with an input, in the system's order; empty when the list is unreadable.
    QList<AudioInputDevice> inputDevices() const { return inputDevices(m_hardware); }
    // The same of `hardware`, needing no service: for a listing off the main thread.
    static QList<AudioInputDevice> inputDevices(const platform::AudioHardware& hardware);
    std::optional<std::uint32_t> deviceIDForUID(const QString& uid) const;
    std::optional<QString> defaultInputDeviceUID() const;
    // The device's nominal rates, ascending; empty when unreadable.
    QList<double> availableSampleRates(std::uint32_t deviceID) const;
    // Points the engine's input at the device; no UID, or a device that is not there,
    // leaves it on the system default. Never fails: problems are only logged.
    void setInputDevice(const std::optional<QString>& uid, platform::AudioEngine& engine) const;

    // A new audio engine for one capture set-up.
    std::shared_ptr<platform::AudioEngine> makeEngine() const;
    // Prepares a fresh engine before its tap goes on: the chosen device, no voice processing.
    void configureSharedMicrophone(platform::AudioEngine& engine) const;
    // Starts the engine: each attempt bounded by 4 s, back-off between attempts; throws the
    // last attempt's error. Runs on the main thread; the blocking start runs off it.
    // Cancelling ends it with platform::CancelledError at the next back-off or before the
    // next attempt; an attempt under way is never abandoned, so it ends when that does.
    QCoro::Task<> startAudioEngineWithRetries(
        std::shared_ptr<platform::AudioEngine> engine, int maxAttempts, platform::Cancellation cancellation = {}) const;
    // Makes the set-up's reconfiguration queue "Quillorna.audio.reconfig.<tag>" and counter
    // and observes the engine's configuration changes. Ending the subscription stops it.
    [[nodiscard]] platform::Subscription observeConfigurationChanges(
        const std::shared_ptr<platform::AudioEngine>& engine, const QString& tag, CaptureActions actions) const;

private:
    platform::AudioHardware& m_hardware;
    AppSettings& m_settings;
    platform::Clock& m_clock;
};

}  // namespace quillorna
