/*
 * Pairs raw bytes with the format that says how to read them. The two factories copy typed samples
 * into bytes, and the two span accessors view those bytes as samples again without copying. Both
 * accessors take their length from frameLength(), so they agree on what counts as a whole frame.
 */
#include "platform/AudioBuffer.h"

namespace platform {

QString AudioFormat::description() const
{
    return QStringLiteral("%1 Hz, %2 ch, %3")
        .arg(qint64(sampleRate))
        .arg(channelCount)
        .arg(sampleType == AudioSampleType::float32 ? QStringLiteral("Float32") : QStringLiteral("Int16"));
}

AudioBuffer::AudioBuffer(AudioFormat format, QByteArray data)
    : m_format(format)
    , m_data(std::move(data))
{
}

AudioBuffer AudioBuffer::fromFloats(AudioFormat format, std::span<const float> samples)
{
    // The caller's sample type is overridden, so the format matches the bytes stored.
    format.sampleType = AudioSampleType::float32;
    return AudioBuffer(
        format, QByteArray(reinterpret_cast<const char*>(samples.data()), qsizetype(samples.size() * sizeof(float))));
}

AudioBuffer AudioBuffer::fromInt16(AudioFormat format, std::span<const std::int16_t> samples)
{
    format.sampleType = AudioSampleType::int16;
    return AudioBuffer(format,
        QByteArray(reinterpret_cast<const char*>(samples.data()), qsizetype(samples.size() * sizeof(std::int16_t))));
}

int AudioBuffer::frameLength() const
{
    const int frameBytes = m_format.bytesPerFrame();
    // With no channels a frame has 0 bytes, and the check avoids dividing by it. An incomplete
    // last frame is not counted: 20 bytes of stereo Float32 at 8 bytes a frame give 2 frames.
    return frameBytes > 0 ? int(m_data.size() / frameBytes) : 0;
}

std::span<const float> AudioBuffer::floatSamples() const
{
    if (m_format.sampleType != AudioSampleType::float32) {
        return {};
    }
    // The span counts samples, not frames (2 stereo frames give 4), and points into this buffer's
    // data, so it must not outlive that data.
    return {reinterpret_cast<const float*>(m_data.constData()), size_t(frameLength()) * size_t(m_format.channelCount)};
}

std::span<const std::int16_t> AudioBuffer::int16Samples() const
{
    if (m_format.sampleType != AudioSampleType::int16) {
        return {};
    }
    return {reinterpret_cast<const std::int16_t*>(m_data.constData()),
        size_t(frameLength()) * size_t(m_format.channelCount)};
}

}  // namespace platform
