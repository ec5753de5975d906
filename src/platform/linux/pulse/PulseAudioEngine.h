#pragma once

#include "platform/AudioEngine.h"
#include "platform/ObserverList.h"
#include "platform/linux/pulse/PulseConnection.h"

#include <pulse/pulseaudio.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace platform::pulse {

class PulseDeviceNumbers;

// One recording stream of the sound server in the input's own rate and channels, as 32-bit
// float. The tap runs on the connection's event thread. A change of the device the engine
// would record from (unplugged, a new default, back again) or a stream the server ended
// stops the engine and tells the configuration-change observers.
class PulseAudioEngine final : public AudioEngine
{
public:
    // How much the server gathers before it hands audio over: each hand-off wakes the
    // program, and a recognizer shows text a few times a second anyway. What the last
    // fragment holds when the recording stops is not delivered, so it stays short.
    static constexpr std::chrono::milliseconds fragmentDuration {50};

    PulseAudioEngine(std::shared_ptr<PulseConnection> connection, std::shared_ptr<PulseDeviceNumbers> numbers);
    ~PulseAudioEngine() override;

    AudioFormat inputFormat() const override;
    void installTap(int bufferFrames, TapBlock block) override;
    void removeTap() override;
    void prepare() override { }
    void start() override;
    void stop() override;
    bool isRunning() const override { return m_isRunning; }
    bool hasInputUnit() const override { return true; }
    InputDeviceSwitch setInputDevice(std::uint32_t deviceID) override;
    void setBypassVoiceProcessing(bool) override { }
    Subscription observeConfigurationChange(std::function<void()> observer) override;

private:
    static void onStreamState(pa_stream* stream, void* self);
    static void onStreamReadable(pa_stream* stream, size_t length, void* self);

    std::optional<PulseSource> sourceToRecord(const PulseSnapshot& snapshot) const;
    void closeStream();
    void deliver(const float* samples, size_t count);
    void onDevicesChanged();

    std::shared_ptr<PulseConnection> m_connection;
    std::shared_ptr<PulseDeviceNumbers> m_numbers;
    Subscription m_deviceSubscription;

    mutable std::mutex m_stateMutex;
    std::optional<QByteArray> m_chosenSource;
    // The input the last successful start recorded from; empty once it went away.
    std::optional<QByteArray> m_sourceInUse;
    std::condition_variable m_streamStateChanged;
    pa_stream_state_t m_streamState = PA_STREAM_UNCONNECTED;

    // Only touched with the connection's event lock held.
    pa_stream* m_stream = nullptr;
    std::atomic<bool> m_isRunning {false};

    std::mutex m_tapMutex;
    TapBlock m_tap;
    int m_tapFrames = 0;
    AudioFormat m_streamFormat;
    std::vector<float> m_pendingSamples;

    ObserverList m_configurationObservers;
};

}  // namespace platform::pulse
