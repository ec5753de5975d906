#pragma once

#include "platform/AudioEngine.h"
#include "platform/ObserverList.h"

#include <QHash>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

namespace platform {

// Holds a scripted engine start until the test releases it, as a hung audio unit would.
class StartHold
{
public:
    void release();
    void waitUntilReleased();
    // A start is blocked in the hold and the test has not released it yet.
    bool isHolding() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_isReleased = false;
    bool m_isWaiting = false;
};

// What one start of a scripted engine does.
struct ScriptedStart {
    enum class Outcome { succeed, fail, raise };
    Outcome outcome = Outcome::succeed;
    // The error description (fail) or the exception's name (raise).
    QString text;
    // When set, the start blocks until the hold is released, then does the above.
    std::shared_ptr<StartHold> hold;

    static ScriptedStart failing(QString description) { return {Outcome::fail, std::move(description), nullptr}; }
    // Blocks in `hold`, then does what `then` says (succeeds when not given).
    static ScriptedStart held(std::shared_ptr<StartHold> hold);
    static ScriptedStart held(std::shared_ptr<StartHold> hold, ScriptedStart then);
};

inline ScriptedStart ScriptedStart::held(std::shared_ptr<StartHold> hold, ScriptedStart then)
{
    then.hold = std::move(hold);
    return then;
}

inline ScriptedStart ScriptedStart::held(std::shared_ptr<StartHold> hold)
{
    return held(std::move(hold), ScriptedStart {});
}

class ScriptedAudioHardware;

// An engine that records what it is asked to do and delivers buffers on cue.
class ScriptedAudioEngine final : public AudioEngine
{
public:
    explicit ScriptedAudioEngine(ScriptedAudioHardware& hardware);

    AudioFormat inputFormat() const override;
    void installTap(int bufferFrames, TapBlock block) override;
    void removeTap() override;
    void prepare() override { }
    void start() override;
    void stop() override;
    bool isRunning() const override { return m_isRunning; }
    bool hasInputUnit() const override { return m_hasInputUnit; }
    InputDeviceSwitch setInputDevice(std::uint32_t deviceID) override;
    void setBypassVoiceProcessing(bool bypass) override;
    Subscription observeConfigurationChange(std::function<void()> observer) override;

    // Calls the tap with `frames` frames of a steady tone in the input format, as the
    // capture thread would; false when no tap is installed or the engine does not run.
    bool deliverFrames(int frames, float level = 0.1f);
    // Stops the engine and tells the observers, as a device change would.
    void postConfigurationChange();

    bool hasTap() const;
    int tapBufferFrames() const;
    int observerCount() const { return m_observers.count(); }

    bool m_hasInputUnit = true;
    std::atomic<int> startCalls {0};
    std::atomic<int> stopCalls {0};
    std::atomic<int> removeTapCalls {0};
    std::optional<std::uint32_t> selectedDevice;
    std::optional<bool> bypass;

private:
    ScriptedAudioHardware& m_hardware;
    std::atomic<bool> m_isRunning {false};
    mutable std::mutex m_tapMutex;
    TapBlock m_tap;
    int m_tapFrames = 0;
    ObserverList m_observers;
};

// Devices, formats and start outcomes on cue. Engines take their start outcomes from the
// hardware in order, so a test can script the starts of engines made inside the code under
// test; with no outcome queued a start succeeds.
class ScriptedAudioHardware final : public AudioHardware
{
public:
    std::optional<QList<Device>> devices() const override;
    std::optional<std::uint32_t> defaultInputDeviceID() const override;
    std::optional<QString> deviceUID(std::uint32_t deviceID) const override;
    std::optional<QList<SampleRateRange>> availableSampleRates(std::uint32_t deviceID) const override;
    std::shared_ptr<AudioEngine> makeEngine() override;

    void queueStarts(std::initializer_list<ScriptedStart> starts);
    ScriptedStart takeNextStart();

    // The engine made last, and all of them in order.
    std::shared_ptr<ScriptedAudioEngine> lastEngine() const;
    std::vector<std::shared_ptr<ScriptedAudioEngine>> engines() const;
    // Starts blocked in a hold that the test has not released yet.
    int startsInProgress() const;

    // Plain fields a test sets before use.
    QList<Device> deviceList;
    bool deviceListFails = false;
    std::optional<std::uint32_t> defaultDevice;
    QHash<std::uint32_t, QList<SampleRateRange>> sampleRates;
    AudioFormat nativeFormat {48000, 1, AudioSampleType::float32};
    // Status codes a device switch answers with.
    InputDeviceSwitch switchResult;
    // The next installTap raises AudioEngineException with this name.
    std::optional<QString> raiseOnNextTapInstall;

private:
    mutable std::mutex m_mutex;
    std::deque<ScriptedStart> m_starts;
    std::vector<std::shared_ptr<StartHold>> m_holds;
    std::vector<std::shared_ptr<ScriptedAudioEngine>> m_engines;
};

}  // namespace platform
