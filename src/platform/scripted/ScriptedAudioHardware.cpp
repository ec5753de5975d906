/*
 * Plays audio devices and engines from a script. The hardware holds the settings and a queue of
 * start outcomes; each engine it makes reads the format from it and takes one queued outcome per
 * start(). A StartHold can block a start on its thread until another thread releases it. Once an
 * engine runs with a tap installed, deliverFrames() pushes made-up samples into the tap on the
 * caller's thread.
 */
#include "platform/scripted/ScriptedAudioHardware.h"

#include "platform/LocalizedError.h"

#include <algorithm>
#include <vector>

namespace platform {

void StartHold::release()
{
    {
        std::lock_guard lock(m_mutex);
        // The release is lasting: a later wait on the same hold returns at once.
        m_isReleased = true;
    }
    m_released.notify_all();
}

void StartHold::waitUntilReleased()
{
    std::unique_lock lock(m_mutex);
    m_isWaiting = true;
    m_released.wait(lock, [this] { return m_isReleased; });
    m_isWaiting = false;
}

bool StartHold::isHolding() const
{
    std::lock_guard lock(m_mutex);
    // False from the moment of release, even if the waiting thread has not woken yet.
    return m_isWaiting && !m_isReleased;
}

ScriptedAudioEngine::ScriptedAudioEngine(ScriptedAudioHardware& hardware)
    : m_hardware(hardware)
{
}

AudioFormat ScriptedAudioEngine::inputFormat() const
{
    return m_hardware.nativeFormat;
}

void ScriptedAudioEngine::installTap(int bufferFrames, TapBlock block)
{
    // The exchange clears the scripted failure, so it strikes one install only and the next can
    // succeed. It comes before the tap is touched, leaving an installed one in place.
    if (auto name = std::exchange(m_hardware.raiseOnNextTapInstall, std::nullopt)) {
        throw AudioEngineException(*name, QStringLiteral("scripted failure"));
    }
    std::lock_guard lock(m_tapMutex);
    if (m_tap) {
        throw AudioEngineException(QStringLiteral("TapAlreadyInstalled"), QStringLiteral("bus 0 already has a tap"));
    }
    m_tap = std::move(block);
    m_tapFrames = bufferFrames;
}

void ScriptedAudioEngine::removeTap()
{
    ++removeTapCalls;
    std::lock_guard lock(m_tapMutex);
    m_tap = nullptr;
}

bool ScriptedAudioEngine::hasTap() const
{
    std::lock_guard lock(m_tapMutex);
    return static_cast<bool>(m_tap);
}

int ScriptedAudioEngine::tapBufferFrames() const
{
    std::lock_guard lock(m_tapMutex);
    return m_tapFrames;
}

void ScriptedAudioEngine::start()
{
    ++startCalls;
    // The script is taken in full before the wait, so the hardware's lock is free while the start
    // is held, and startsInProgress() and queueStarts() still work.
    const ScriptedStart script = m_hardware.takeNextStart();
    if (script.hold) {
        script.hold->waitUntilReleased();
    }
    // Decided after the hold ends. Only success sets m_isRunning; both failures leave it as it
    // was.
    switch (script.outcome) {
    case ScriptedStart::Outcome::succeed:
        m_isRunning = true;
        return;
    case ScriptedStart::Outcome::fail:
        throw LocalizedError(script.text);
    case ScriptedStart::Outcome::raise:
        throw AudioEngineException(script.text, QString());
    }
}

void ScriptedAudioEngine::stop()
{
    ++stopCalls;
    m_isRunning = false;
}

InputDeviceSwitch ScriptedAudioEngine::setInputDevice(std::uint32_t deviceID)
{
    selectedDevice = deviceID;
    return m_hardware.switchResult;
}

void ScriptedAudioEngine::setBypassVoiceProcessing(bool value)
{
    bypass = value;
}

Subscription ScriptedAudioEngine::observeConfigurationChange(std::function<void()> observer)
{
    return m_observers.add(std::move(observer));
}

bool ScriptedAudioEngine::deliverFrames(int frames, float level)
{
    std::lock_guard lock(m_tapMutex);
    // Frames are dropped unless there is a tap and a successful start; the result tells the test
    // which happened.
    if (!m_tap || !m_isRunning) {
        return false;
    }
    const AudioFormat format = m_hardware.nativeFormat;
    // One value per frame and channel: 480 frames of a stereo format make 960 samples. A channel
    // count below one is taken as one.
    const std::vector<float> samples(size_t(frames) * size_t(std::max(1, format.channelCount)), level);
    // Runs with m_tapMutex held, so a removeTap() on another thread returns only after the block
    // has finished, and the block is not called after that.
    m_tap(AudioBuffer::fromFloats(format, samples));
    return true;
}

void ScriptedAudioEngine::postConfigurationChange()
{
    // Cleared before the observers are told, so they find the engine stopped and have to start it
    // again for frames to flow.
    m_isRunning = false;
    m_observers.notify();
}

std::optional<QList<AudioHardware::Device>> ScriptedAudioHardware::devices() const
{
    if (deviceListFails) {
        // A failed listing is distinct from an empty list of devices. deviceUID() reads the list
        // directly and is not affected by this switch.
        return std::nullopt;
    }
    return deviceList;
}

std::optional<std::uint32_t> ScriptedAudioHardware::defaultInputDeviceID() const
{
    return defaultDevice;
}

std::optional<QString> ScriptedAudioHardware::deviceUID(std::uint32_t deviceID) const
{
    for (const Device& device : deviceList) {
        if (device.id == deviceID) {
            return device.uid;
        }
    }
    return std::nullopt;
}

std::optional<QList<AudioHardware::SampleRateRange>> ScriptedAudioHardware::availableSampleRates(
    std::uint32_t deviceID) const
{
    auto found = sampleRates.constFind(deviceID);
    if (found == sampleRates.cend()) {
        return std::nullopt;
    }
    return *found;
}

std::shared_ptr<AudioEngine> ScriptedAudioHardware::makeEngine()
{
    auto engine = std::make_shared<ScriptedAudioEngine>(*this);
    std::lock_guard lock(m_mutex);
    // Kept here as well as returned, so that a test can still inspect an engine its user has let
    // go.
    m_engines.push_back(engine);
    return engine;
}

void ScriptedAudioHardware::queueStarts(std::initializer_list<ScriptedStart> starts)
{
    std::lock_guard lock(m_mutex);
    m_starts.insert(m_starts.end(), starts.begin(), starts.end());
}

ScriptedStart ScriptedAudioHardware::takeNextStart()
{
    std::lock_guard lock(m_mutex);
    if (m_starts.empty()) {
        // With nothing queued, a default-constructed script is used.
        return {};
    }
    ScriptedStart next = m_starts.front();
    m_starts.pop_front();
    if (next.hold) {
        // Shared with the blocked start, for startsInProgress() to ask. Entries stay after their
        // release but no longer count as holding.
        m_holds.push_back(next.hold);
    }
    return next;
}

int ScriptedAudioHardware::startsInProgress() const
{
    std::lock_guard lock(m_mutex);
    return int(std::count_if(m_holds.begin(), m_holds.end(), [](const auto& hold) { return hold->isHolding(); }));
}

std::shared_ptr<ScriptedAudioEngine> ScriptedAudioHardware::lastEngine() const
{
    std::lock_guard lock(m_mutex);
    return m_engines.empty() ? nullptr : m_engines.back();
}

std::vector<std::shared_ptr<ScriptedAudioEngine>> ScriptedAudioHardware::engines() const
{
    std::lock_guard lock(m_mutex);
    // Returns a copy made under the lock, so the caller can go through it while other engines are
    // being made.
    return m_engines;
}

}  // namespace platform
