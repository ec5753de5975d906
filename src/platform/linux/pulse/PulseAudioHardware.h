#pragma once

#include "platform/AudioEngine.h"

#include <QByteArray>
#include <QHash>

#include <memory>
#include <mutex>

namespace platform::pulse {

class PulseConnection;

// Small numbers standing for the server's input names, stable for the life of the process,
// so that a device keeps its number while it comes and goes.
class PulseDeviceNumbers
{
public:
    std::uint32_t numberFor(const QByteArray& sourceName);
    std::optional<QByteArray> sourceName(std::uint32_t number) const;

private:
    mutable std::mutex m_mutex;
    QHash<QByteArray, std::uint32_t> m_numbers;
    QHash<std::uint32_t, QByteArray> m_names;
};

// The devices of the PulseAudio server (also PipeWire's PulseAudio service): an input's
// unique identifier is the server's name for it, its name the server's description.
class PulseAudioHardware final : public AudioHardware
{
public:
    PulseAudioHardware();
    ~PulseAudioHardware() override;

    std::optional<QList<Device>> devices() const override;
    std::optional<std::uint32_t> defaultInputDeviceID() const override;
    std::optional<QString> deviceUID(std::uint32_t deviceID) const override;
    std::optional<QList<SampleRateRange>> availableSampleRates(std::uint32_t deviceID) const override;
    std::shared_ptr<AudioEngine> makeEngine() override;

private:
    std::shared_ptr<PulseConnection> m_connection;
    std::shared_ptr<PulseDeviceNumbers> m_numbers;
};

}  // namespace platform::pulse
