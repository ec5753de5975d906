/*
 * Lists the machine's microphones, switches an audio engine to the chosen one and ties changes of
 * that engine's configuration to a capture rebuild. A capture takes an engine from makeEngine, has
 * configureSharedMicrophone set its input, and then installs its tap and starts it. The settings
 * hold a device UID, which becomes a numeric id only at the moment of the switch. Each lookup asks
 * the hardware anew, so no device list is kept here.
 */
#include "pipeline/AudioCaptureService.h"

#include "pipeline/AudioReconfiguration.h"
#include "platform/AudioEngine.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/SerialQueue.h"
#include "settings/AppSettings.h"

#include <QStringList>

#include <algorithm>

namespace quillorna {
namespace {

QString formatSummary(const platform::AudioFormat& format)
{
    // The cast drops any fraction of the rate: 44100.0 with 2 channels reads "44100Hz×2ch".
    return QStringLiteral("%1Hz×%2ch").arg(qint64(format.sampleRate)).arg(format.channelCount);
}

}  // namespace

AudioCaptureService::AudioCaptureService(
    platform::AudioHardware& hardware, AppSettings& settings, platform::Clock& clock)
    : m_hardware(hardware)
    , m_settings(settings)
    , m_clock(clock)
{
}

AudioCaptureService& AudioCaptureService::shared()
{
    static AudioCaptureService service(
        platform::AudioHardware::system(), AppSettings::shared(), platform::Clock::system());
    return service;
}

QList<AudioInputDevice> AudioCaptureService::inputDevices(const platform::AudioHardware& hardware)
{
    QList<AudioInputDevice> inputs;
    const auto devices = hardware.devices();
    // A failed query looks the same to callers as a machine without microphones.
    if (!devices) {
        return inputs;
    }
    for (const auto& device : *devices) {
        // Leaves out devices that cannot record; name and UID must both be there because they are
        // dereferenced below.
        if (device.inputChannels <= 0 || !device.name || !device.uid) {
            continue;
        }
        inputs.append(AudioInputDevice {device.id, *device.uid, *device.name});
    }
    return inputs;
}

std::optional<std::uint32_t> AudioCaptureService::deviceIDForUID(const QString& uid) const
{
    for (const AudioInputDevice& device : inputDevices()) {
        if (device.uid == uid) {
            return device.id;
        }
    }
    return std::nullopt;
}

std::optional<QString> AudioCaptureService::defaultInputDeviceUID() const
{
    const auto id = m_hardware.defaultInputDeviceID();
    // An id of 0 counts as no default device, like a failed query.
    if (!id || *id == 0) {
        return std::nullopt;
    }
    return m_hardware.deviceUID(*id);
}

QList<double> AudioCaptureService::availableSampleRates(std::uint32_t deviceID) const
{
    QList<double> rates;
    const auto ranges = m_hardware.availableSampleRates(deviceID);
    if (!ranges) {
        return rates;
    }
    for (const auto& range : *ranges) {
        // Only the upper end of a range is kept: 8000 to 48000 adds just 48000. Ranges with the
        // same upper end leave duplicates.
        rates.append(range.maximum);
    }
    std::sort(rates.begin(), rates.end());
    return rates;
}

void AudioCaptureService::setInputDevice(const std::optional<QString>& uid, platform::AudioEngine& engine) const
{
    // With no device chosen, the engine keeps the input it has.
    if (!uid) {
        return;
    }
    const auto deviceID = deviceIDForUID(*uid);
    // An unplugged device: the engine stays on the system default, quietly.
    if (!deviceID || !engine.hasInputUnit()) {
        return;
    }
    const platform::AudioFormat before = engine.inputFormat();
    QStringList rates;
    for (double rate : availableSampleRates(*deviceID)) {
        rates.append(QString::number(qint64(rate)));
    }
    platform::logLine(QStringLiteral("[Murmelink][setInputDevice] requested=") + *uid
        + QStringLiteral(" systemDefault=") + defaultInputDeviceUID().value_or(QStringLiteral("<none>"))
        + QStringLiteral(" availableRates=[") + rates.join(QStringLiteral(", ")) + QStringLiteral("] formatBefore=")
        + formatSummary(before));

    const platform::InputDeviceSwitch result = engine.setInputDevice(*deviceID);
    const platform::AudioFormat after = engine.inputFormat();
    platform::logLine(QStringLiteral("[Murmelink][setInputDevice] uninit=%1 set=%2 init=%3 formatAfter=%4")
                          .arg(result.uninitialize)
                          .arg(result.setDevice)
                          .arg(result.initialize)
                          .arg(formatSummary(after)));
    // The uninitialize status is logged but does not decide: set=0 with a nonzero init counts as
    // incomplete. The outcome goes to the log alone, so the caller carries on either way.
    if (result.setDevice != 0 || result.initialize != 0) {
        platform::logLine(
            QStringLiteral("[Murmelink] setInputDevice incomplete — engine may fall back to default device"));
    } else {
        platform::logLine(
            QStringLiteral("[Murmelink] Input device set to ") + *uid + QStringLiteral(" (AU re-initialized)"));
    }
}

std::shared_ptr<platform::AudioEngine> AudioCaptureService::makeEngine() const
{
    return m_hardware.makeEngine();
}

void AudioCaptureService::configureSharedMicrophone(platform::AudioEngine& engine) const
{
    setInputDevice(m_settings.selectedInputDeviceUID(), engine);
    // Checked here as well, since setInputDevice returns silently when there is no input unit.
    if (engine.hasInputUnit()) {
        engine.setBypassVoiceProcessing(true);
    }
    platform::logLine(QStringLiteral("[Quillorna] Audio session configured for shared mic access"));
}

platform::Subscription AudioCaptureService::observeConfigurationChanges(
    const std::shared_ptr<platform::AudioEngine>& engine, const QString& tag, CaptureActions actions) const
{
    // Queue and counter are made once per subscription and shared by all its notifications, so
    // successive changes work on the same count.
    auto queue = std::make_shared<platform::SerialQueue>(QStringLiteral("Quillorna.audio.reconfig.") + tag);
    auto counter = std::make_shared<int>(0);
    // The engine keeps its observers, so the observer only holds the engine weakly.
    std::weak_ptr<platform::AudioEngine> weakEngine = engine;
    return engine->observeConfigurationChange([queue, counter, tag, weakEngine, actions = std::move(actions)] {
        auto changed = weakEngine.lock();
        if (!changed) {
            return;
        }
        // The actions are copied, not moved, because the observer can fire again. The request
        // holds the engine strongly from here on.
        scheduleAudioReconfiguration(AudioReconfigurationRequest {
            queue, counter, startAttempts, tag, actions.isActive, changed, actions.reinstall, actions.onFatal});
    });
}

}  // namespace quillorna
