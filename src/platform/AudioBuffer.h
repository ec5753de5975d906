#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <span>

namespace platform {

enum class AudioSampleType { float32, int16 };

// The shape of interleaved PCM audio. A rate of 0 or no channels means "not known yet",
// which is what an input reports while it has no device.
struct AudioFormat {
    double sampleRate = 0;
    int channelCount = 0;
    AudioSampleType sampleType = AudioSampleType::float32;

    bool isValid() const { return sampleRate > 0 && channelCount > 0; }
    int bytesPerSample() const { return sampleType == AudioSampleType::float32 ? 4 : 2; }
    int bytesPerFrame() const { return bytesPerSample() * channelCount; }
    // "48000 Hz, 2 ch, Float32"; for log lines.
    QString description() const;

    friend bool operator==(const AudioFormat&, const AudioFormat&) = default;
};

// One block of interleaved samples. Copies share their data, so handing a buffer to
// another thread costs nothing.
class AudioBuffer
{
public:
    AudioBuffer() = default;
    AudioBuffer(AudioFormat format, QByteArray data);

    static AudioBuffer fromFloats(AudioFormat format, std::span<const float> samples);
    static AudioBuffer fromInt16(AudioFormat format, std::span<const std::int16_t> samples);

    const AudioFormat& format() const { return m_format; }
    int frameLength() const;
    bool isEmpty() const { return frameLength() == 0; }
    const QByteArray& data() const { return m_data; }

    // Empty spans when the buffer holds the other sample type.
    std::span<const float> floatSamples() const;
    std::span<const std::int16_t> int16Samples() const;

private:
    AudioFormat m_format;
    QByteArray m_data;
};

}  // namespace platform
