#pragma once

#include "platform/AudioBuffer.h"
#include "platform/Published.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace platform {

// What the audio engine raises, instead of returning an error, when it is used in a way it
// cannot recover from (a second tap on a bus, a start while it tears down). Whoever drives
// an engine from a background thread catches it; anywhere else it would end the process.
class AudioEngineException : public std::exception
{
public:
    AudioEngineException(QString name, QString reason)
        : m_name(std::move(name))
        , m_reason(std::move(reason))
        , m_what((m_name + QStringLiteral(": ") + m_reason).toUtf8())
    {
    }
    const QString& name() const { return m_name; }
    // May be empty.
    const QString& reason() const { return m_reason; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QString m_name;
    QString m_reason;
    QByteArray m_what;
};

// The status codes of switching an input to another device: taking the input down, naming
// the device, bringing the input up again. 0 means success.
struct InputDeviceSwitch {
    int uninitialize = 0;
    int setDevice = 0;
    int initialize = 0;
};

// One capture pipeline: an input with one tap on it. Every operation may be called from any
// thread; start() may block for a long time and is called off the main thread.
class AudioEngine
{
public:
    // Called on the engine's capture thread with each block of interleaved Float32 samples in
    // the input's own format. It must return quickly and must not call back into the engine.
    using TapBlock = std::function<void(const AudioBuffer& buffer)>;

    virtual ~AudioEngine() = default;

    // The format the input delivers (the device's own rate and channels); invalid while no
    // device is there.
    virtual AudioFormat inputFormat() const = 0;

    // Installs the one tap of the input; raises AudioEngineException when one is there.
    virtual void installTap(int bufferFrames, TapBlock block) = 0;
    virtual void removeTap() = 0;

    virtual void prepare() = 0;
    // Opens the input and starts delivering to the tap. Throws platform::LocalizedError with
    // the engine's own description when it cannot, AudioEngineException when misused.
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;

    // Whether the input can be pointed at a device at all.
    virtual bool hasInputUnit() const = 0;
    // Points the input at a device; a device that is gone later makes the input fall back to
    // the system default.
    virtual InputDeviceSwitch setInputDevice(std::uint32_t deviceID) = 0;
    // Turns off the system's own voice processing of the input where there is one.
    virtual void setBypassVoiceProcessing(bool bypass) = 0;

    // Tells `observer` that the input's configuration changed (device gone, a different
    // default, the stream lost) and the engine stopped itself. Called on the thread that
    // noticed the change; the subscription ends the calls.
    [[nodiscard]] virtual Subscription observeConfigurationChange(std::function<void()> observer) = 0;
};

// The system's audio devices, as the device picker and the capture set-up see them.
class AudioHardware
{
public:
    struct Device {
        std::uint32_t id = 0;
        // Either may be unreadable.
        std::optional<QString> uid;
        std::optional<QString> name;
        int inputChannels = 0;
    };
    struct SampleRateRange {
        double minimum = 0;
        double maximum = 0;
    };

    virtual ~AudioHardware() = default;

    // Every device the system lists, in its order; nothing when the list cannot be read.
    virtual std::optional<QList<Device>> devices() const = 0;
    // Nothing when there is no default input or it cannot be read.
    virtual std::optional<std::uint32_t> defaultInputDeviceID() const = 0;
    virtual std::optional<QString> deviceUID(std::uint32_t deviceID) const = 0;
    // Nothing when the rates cannot be read.
    virtual std::optional<QList<SampleRateRange>> availableSampleRates(std::uint32_t deviceID) const = 0;

    // A new capture pipeline on the system default input.
    virtual std::shared_ptr<AudioEngine> makeEngine() = 0;

    // The process-wide hardware of this system, made on first use (on the main thread).
    static AudioHardware& system();
};

}  // namespace platform
