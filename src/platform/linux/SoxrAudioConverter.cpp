/*
 * Turns audio buffers of one format into another: channels are kept or averaged into one, the rate
 * is changed where it differs, and samples leave as floats or 16-bit integers. The factory turns
 * down format pairs the converter cannot handle, and the per-buffer code relies on that. Each
 * buffer is mixed into one float vector, resampled into a second if the rates differ, and then
 * written in the target's sample type. Since the filter carries state from call to call, buffers
 * have to arrive in stream order.
 */
#include "platform/AudioConverter.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace platform {
namespace {

// Sample-rate conversion with libsoxr in streaming mode: one soxr object per stream keeps the
// filter history between buffers. Channels are mixed down before resampling, so the filter
// only ever runs on the channels that are kept.
class SoxrAudioConverter final : public AudioConverter
{
public:
    // Takes ownership of the resampler, which is null when both rates are equal and no filter is
    // needed.
    SoxrAudioConverter(AudioFormat source, AudioFormat target, soxr_t resampler)
        : AudioConverter(source, target)
        , m_resampler(resampler)
    {
    }
    ~SoxrAudioConverter() override
    {
        if (m_resampler) {
            soxr_delete(m_resampler);
        }
    }

    // Returns nothing on failure, with the reason in the last error. A buffer without frames is no
    // failure: the filter may take in a short input before it gives anything out.
    std::optional<AudioBuffer> convert(const AudioBuffer& input) override
    {
        // Checked before the filter is touched, so a buffer of the wrong format leaves the
        // stream's history as it was.
        if (input.format() != sourceFormat()) {
            setLastError(QStringLiteral("the buffer is %1, the converter takes %2")
                             .arg(input.format().description(), sourceFormat().description()));
            return std::nullopt;
        }
        setLastError({});
        mixToTargetChannels(input);
        const int channels = targetFormat().channelCount;
        const size_t inputFrames = m_mixed.size() / size_t(channels);

        if (!m_resampler || inputFrames == 0) {
            // A null input pointer would tell soxr the stream ended, so an empty buffer
            // never reaches it.
            return m_resampler ? makeOutput({}) : makeOutput(m_mixed);
        }
        // Output frames per input frame. From 16000 to 48000 Hz it is 3, so 160 input frames get
        // room for 480 + 64 = 544.
        const double ratio = targetFormat().sampleRate / sourceFormat().sampleRate;
        // Room for everything this input can give, so nothing piles up inside the filter.
        size_t capacity = size_t(std::ceil(double(inputFrames) * ratio)) + 64;
        m_resampled.resize(capacity * size_t(channels));
        size_t consumed = 0;
        size_t produced = 0;
        // One call may take part of the input or fill the output, so both sides advance by what
        // soxr reports. Counts are in frames, and the offsets multiply them by the channel count
        // because the samples are interleaved.
        for (;;) {
            size_t inputDone = 0;
            size_t outputDone = 0;
            const soxr_error_t error
                = soxr_process(m_resampler, m_mixed.data() + consumed * size_t(channels), inputFrames - consumed,
                    &inputDone, m_resampled.data() + produced * size_t(channels), capacity - produced, &outputDone);
            if (error) {
                setLastError(QStringLiteral("resampling failed (%1)").arg(QString::fromUtf8(error)));
                return std::nullopt;
            }
            consumed += inputDone;
            produced += outputDone;
            if (produced == capacity) {
                // The filter may hold more: give it more room and ask again.
                capacity *= 2;
                // Frames already produced survive the resize, but the storage may move, which is
                // why each round takes data() afresh.
                m_resampled.resize(capacity * size_t(channels));
                continue;
            }
            // Reached only with output room to spare, so the filter has nothing more to give for
            // now. The second test stops a round that moved nothing from repeating for ever.
            if (consumed >= inputFrames || (inputDone == 0 && outputDone == 0)) {
                break;
            }
        }
        m_resampled.resize(produced * size_t(channels));
        return makeOutput(m_resampled);
    }

private:
    // Fills m_mixed with interleaved floats in the target's channel count. It handles equal counts
    // or a mono target only, which make() ensures.
    void mixToTargetChannels(const AudioBuffer& input)
    {
        const int sourceChannels = sourceFormat().channelCount;
        const int targetChannels = targetFormat().channelCount;
        const int frames = input.frameLength();
        m_mixed.assign(size_t(frames) * size_t(targetChannels), 0.0f);

        // Brings both sample types to the same float scale: -32768 becomes -1.0 and 16384 becomes
        // 0.5.
        auto sampleAt = [&input](size_t index) -> float {
            if (input.format().sampleType == AudioSampleType::float32) {
                return input.floatSamples()[index];
            }
            return float(input.int16Samples()[index]) / 32768.0f;
        };
        if (targetChannels == sourceChannels) {
            for (size_t i = 0; i < m_mixed.size(); ++i) {
                m_mixed[i] = sampleAt(i);
            }
            return;
        }
        // The average, not the sum, keeps the mix in range: 0.5 and 0.1 give 0.3.
        const float scale = 1.0f / float(sourceChannels);
        for (int frame = 0; frame < frames; ++frame) {
            float sum = 0;
            for (int channel = 0; channel < sourceChannels; ++channel) {
                sum += sampleAt(size_t(frame) * size_t(sourceChannels) + size_t(channel));
            }
            m_mixed[size_t(frame)] = sum * scale;
        }
    }

    AudioBuffer makeOutput(const std::vector<float>& samples) const
    {
        if (targetFormat().sampleType == AudioSampleType::float32) {
            return AudioBuffer::fromFloats(targetFormat(), samples);
        }
        std::vector<std::int16_t> pcm(samples.size());
        // Filtering can overshoot full scale. Without the clamp, 1.2 would become 39320, which
        // does not fit 16 bits; with it, the result is 32767.
        std::transform(samples.begin(), samples.end(), pcm.begin(),
            [](float sample) { return std::int16_t(std::lrint(std::clamp(sample, -1.0f, 1.0f) * 32767.0f)); });
        return AudioBuffer::fromInt16(targetFormat(), pcm);
    }

    soxr_t m_resampler = nullptr;
    std::vector<float> m_mixed;
    std::vector<float> m_resampled;
};

}  // namespace

std::unique_ptr<AudioConverter> AudioConverter::make(const AudioFormat& source, const AudioFormat& target)
{
    if (!source.isValid() || !target.isValid()) {
        return nullptr;
    }
    // Mixing can only keep the channels or reduce them to one, so stereo to mono passes while mono
    // to stereo is refused.
    if (target.channelCount != 1 && target.channelCount != source.channelCount) {
        return nullptr;
    }
    soxr_t resampler = nullptr;
    if (source.sampleRate != target.sampleRate) {
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
        soxr_error_t error = nullptr;
        // Created for the target's channel count, because the resampler sees the samples after
        // mixing.
        resampler = soxr_create(
            source.sampleRate, target.sampleRate, unsigned(target.channelCount), &error, &io, &quality, nullptr);
        if (error || !resampler) {
            return nullptr;
        }
    }
    return std::make_unique<SoxrAudioConverter>(source, target, resampler);
}

}  // namespace platform
