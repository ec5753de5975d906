/*
 * Measures the converter by the sound that comes out: generated sine tones go through it in
 * buffers, and the level, pitch and number of frames of the joined output are compared with what
 * the input should give. A converter keeps its filter state from one buffer to the next, so a
 * stream has to stay with one converter and arrive in order. The tests skip or allow for the short
 * delay at the start, while the filter fills. Input that does not fit the source format is refused
 * with a text that explains it.
 */
#include "platform/AudioConverter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

using platform::AudioBuffer;
using platform::AudioConverter;
using platform::AudioFormat;
using platform::AudioSampleType;

// Mono 16-bit samples at 16 kHz are the target in the tests below, except where float output is
// needed for a fine comparison.
const AudioFormat speechFormat {16000, 1, AudioSampleType::int16};

// `seconds` of a sine per channel, interleaved; `phaseFlip` inverts every second channel.
std::vector<float> tone(double rate, int channels, double frequency, double seconds, bool phaseFlip = false)
{
    const auto frames = size_t(rate * seconds);
    std::vector<float> samples(frames * size_t(channels));
    for (size_t frame = 0; frame < frames; ++frame) {
        // Half of full scale keeps the tone clear of clipping and gives it a known RMS level of
        // 0.5 / sqrt(2), about 0.354.
        const float value = 0.5f * float(std::sin(2 * std::numbers::pi * frequency * double(frame) / rate));
        for (int channel = 0; channel < channels; ++channel) {
            samples[frame * size_t(channels) + size_t(channel)] = (phaseFlip && channel % 2) ? -value : value;
        }
    }
    return samples;
}

// Converts `samples` in buffers of `framesPerBuffer` and joins the output.
std::vector<float> convertInPieces(
    AudioConverter& converter, const std::vector<float>& samples, int channels, int framesPerBuffer)
{
    std::vector<float> output;
    // The step counts samples, not frames, and is a multiple of the channel count, so a buffer
    // never splits a frame. For stereo and 4800 frames it is 9600; the last buffer may be shorter.
    const size_t step = size_t(framesPerBuffer) * size_t(channels);
    for (size_t offset = 0; offset < samples.size(); offset += step) {
        const size_t count = std::min(step, samples.size() - offset);
        const auto converted
            = converter.convert(AudioBuffer::fromFloats(converter.sourceFormat(), {samples.data() + offset, count}));
        EXPECT_TRUE(converted);
        if (converted->format().sampleType == AudioSampleType::int16) {
            for (std::int16_t sample : converted->int16Samples()) {
                // Integer output is brought back to the float scale with 32767, so 16384 becomes
                // about 0.5 and both sample types can be measured alike.
                output.push_back(float(sample) / 32767.0f);
            }
        } else {
            const auto floats = converted->floatSamples();
            output.insert(output.end(), floats.begin(), floats.end());
        }
    }
    // What the filter still holds at the end is not fetched, so the joined output may be a little
    // shorter than the input's duration.
    return output;
}

// Skipping the first samples keeps the quiet start of the filter out of the mean. The start index
// must lie below the size, as the sum is divided by the number of samples left.
double rms(const std::vector<float>& samples, size_t from = 0)
{
    double sum = 0;
    for (size_t i = from; i < samples.size(); ++i) {
        sum += double(samples[i]) * samples[i];
    }
    return std::sqrt(sum / double(samples.size() - from));
}

int zeroCrossings(const std::vector<float>& samples, size_t from = 0)
{
    int crossings = 0;
    for (size_t i = from + 1; i < samples.size(); ++i) {
        // Zero counts as positive, so the run -0.5, 0, 0.5 is one crossing and not two.
        crossings += (samples[i - 1] < 0) != (samples[i] < 0);
    }
    return crossings;
}

TEST(AudioConverterTest, StereoAt48kBecomesSpeechAudioWithTheSameToneAndLevel)
{
    auto converter = AudioConverter::make({48000, 2}, speechFormat);
    ASSERT_TRUE(converter);
    const auto output = convertInPieces(*converter, tone(48000, 2, 440, 1.0), 2, 4800);
    // A little less than a second while the filter fills (a few tens of milliseconds), never more.
    EXPECT_GT(output.size(), 15500u);
    // One second at 48 kHz is 48000 frames, a third of which is 16000.
    EXPECT_LE(output.size(), 16000u);
    // The first 400 samples, 25 ms at 16 kHz, are left out because the level is still rising
    // there.
    EXPECT_NEAR(rms(output, 400), 0.5 / std::sqrt(2.0), 0.01);
    // 440 Hz crosses zero 880 times a second.
    EXPECT_NEAR(zeroCrossings(output, 400) / (double(output.size() - 400) / 16000), 880, 10);
}

TEST(AudioConverterTest, ChannelsAreMixedNotDropped)
{
    auto converter = AudioConverter::make({48000, 2}, speechFormat);
    ASSERT_TRUE(converter);
    // Opposite channels cancel out in a mix; taking one channel would keep the tone.
    const auto output = convertInPieces(*converter, tone(48000, 2, 440, 0.5, true), 2, 4800);
    EXPECT_LT(rms(output), 0.001);
}

TEST(AudioConverterTest, AStreamConvertedInPiecesMatchesTheStreamConvertedAtOnce)
{
    const auto input = tone(44100, 1, 1000, 2.0);
    // Both outputs stay in float, so rounding to 16 bits cannot hide or cause a difference.
    auto whole = AudioConverter::make({44100, 1}, {16000, 1});
    auto pieces = AudioConverter::make({44100, 1}, {16000, 1});
    const auto atOnce = convertInPieces(*whole, input, 1, int(input.size()));
    // 88200 samples make 86 buffers of 1024 and a last one of 136, so an odd piece is covered too.
    const auto inPieces = convertInPieces(*pieces, input, 1, 1024);
    // Equal lengths show that the fraction of a frame left after a buffer is carried into the next
    // one, not lost.
    ASSERT_EQ(atOnce.size(), inPieces.size());
    float largestDifference = 0;
    for (size_t i = 0; i < atOnce.size(); ++i) {
        largestDifference = std::max(largestDifference, std::abs(atOnce[i] - inPieces[i]));
    }
    EXPECT_LT(largestDifference, 1e-4f);
}

TEST(AudioConverterTest, OutputKeepsPaceWithInputAtRatesThatDoNotDivideEvenly)
{
    // 4800 frames at 44.1 kHz are 1741.5 frames at 16 kHz: the filter's delay must stay the
    // same over a long dictation instead of growing by the fraction with every buffer.
    auto converter = AudioConverter::make({44100, 1}, speechFormat);
    const auto input = tone(44100, 1, 300, 60.0);
    const size_t tenSeconds = 441000;
    // The same converter takes both parts, so the delay seen after ten seconds is still in it at
    // the end and can be compared.
    const auto early = convertInPieces(*converter, {input.begin(), input.begin() + tenSeconds}, 1, 4800);
    const auto late = convertInPieces(*converter, {input.begin() + tenSeconds, input.end()}, 1, 4800);
    const double delayAfterTenSeconds = 160000.0 - double(early.size());
    // Sixty seconds at 16 kHz are 960000 frames; what is missing from both parts together is the
    // delay at that point.
    const double delayAtTheEnd = 960000.0 - double(early.size() + late.size());
    // 800 frames are 50 ms at 16 kHz.
    EXPECT_LT(delayAfterTenSeconds, 800);
    // Half a frame per buffer would add 275 frames by the end.
    EXPECT_LT(delayAtTheEnd, delayAfterTenSeconds + 100);
}

TEST(AudioConverterTest, TheSameRateOnlyChangesTheSampleType)
{
    auto converter = AudioConverter::make({16000, 1}, speechFormat);
    // 0.5 times 32767 is 16383.5 and rounds to 16384. Values beyond full scale are clamped instead
    // of wrapping round, and the lower end is -32767, the mirror of the upper one. Five samples in
    // and five out show that no filter delay arises at an equal rate.
    const std::vector<float> samples {0.0f, 0.5f, -0.5f, 1.5f, -1.5f};
    const auto converted = converter->convert(AudioBuffer::fromFloats({16000, 1}, samples));
    ASSERT_TRUE(converted);
    const auto pcm = converted->int16Samples();
    EXPECT_EQ(std::vector<std::int16_t>(pcm.begin(), pcm.end()),
        (std::vector<std::int16_t> {0, 16384, -16384, 32767, -32767}));
}

TEST(AudioConverterTest, ImpossibleConversionsAndForeignInputAreRefused)
{
    // A converter is not made for a rate of zero, for no channels, or from two channels to three.
    EXPECT_FALSE(AudioConverter::make({0, 1}, speechFormat));
    EXPECT_FALSE(AudioConverter::make({48000, 0}, speechFormat));
    EXPECT_FALSE(AudioConverter::make({48000, 2}, {16000, 3}));
    auto converter = AudioConverter::make({48000, 2}, speechFormat);
    const std::vector<float> mono(480, 0.1f);
    // This buffer differs from the source format in both rate and channel count; converting it
    // anyway would change its pitch and mix up its frames.
    EXPECT_FALSE(converter->convert(AudioBuffer::fromFloats({44100, 1}, mono)));
    // The refusal says why, for the log; the next good buffer clears it.
    const AudioFormat foreign {44100, 1};
    const AudioFormat source {48000, 2};
    EXPECT_EQ(converter->lastError(),
        "the buffer is " + foreign.description() + ", the converter takes " + source.description());
    // An empty buffer of the right format is valid input: it gives an empty buffer, not a refusal,
    // and so clears the error text as well.
    const auto empty = converter->convert(AudioBuffer::fromFloats({48000, 2}, {}));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isEmpty());
    EXPECT_EQ(converter->lastError(), "");
}

}  // namespace
