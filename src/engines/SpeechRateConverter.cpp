/*
 * Picks the first channel out of interleaved frames and takes one of two routes to the speech
 * rate: plain skipping of frames, or a stateful converter that is rebuilt only when the source
 * rate changes.
 */
#include "engines/SpeechRateConverter.h"

#include "platform/AudioConverter.h"

#include <cmath>

namespace quillorna {

SpeechRateConverter::SpeechRateConverter() = default;
SpeechRateConverter::~SpeechRateConverter() = default;

void SpeechRateConverter::convert(const platform::AudioBuffer& buffer, std::vector<float>& out)
{
    // Cleared first, so every early return and a failed conversion leave the output empty.
    out.clear();
    const platform::AudioFormat& format = buffer.format();
    const std::span<const float> samples = buffer.floatSamples();
    if (samples.empty() || !format.isValid()) {
        return;
    }
    const auto channels = static_cast<std::size_t>(format.channelCount);
    const auto frames = static_cast<std::size_t>(buffer.frameLength());
    const double ratio = format.sampleRate / speechRate;
    // 48000 Hz gives 3 and keeps frames 0, 3, 6; 44100 Hz gives 2.75625 and 8000 Hz gives 0.5, so
    // both are resampled.
    if (ratio >= 1 && ratio == std::floor(ratio)) {
        const auto step = static_cast<std::size_t>(ratio);
        // Rounds up because frame 0 is always kept: 10 frames at step 3 yield 4 samples.
        out.reserve((frames + step - 1) / step);
        for (std::size_t frame = 0; frame < frames; frame += step) {
            out.push_back(samples[frame * channels]);
        }
        return;
    }

    const platform::AudioFormat mono {format.sampleRate, 1, platform::AudioSampleType::float32};
    if (!m_converter || m_converter->sourceFormat() != mono) {
        m_converter = platform::AudioConverter::make(mono, {speechRate, 1, platform::AudioSampleType::float32});
        if (!m_converter) {
            return;
        }
    }
    m_channel.resize(frames);
    for (std::size_t frame = 0; frame < frames; ++frame) {
        m_channel[frame] = samples[frame * channels];
    }
    const auto converted = m_converter->convert(platform::AudioBuffer::fromFloats(mono, m_channel));
    if (converted) {
        const std::span<const float> speech = converted->floatSamples();
        out.assign(speech.begin(), speech.end());
    }
}

}  // namespace quillorna
