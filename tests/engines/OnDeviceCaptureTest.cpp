/*
 * Checks how captured sound becomes 16 kHz speech samples and how a sample queue keeps its order
 * when samples are handed back. The converter tests build buffers whose channel 0 is predictable
 * and whose other channel, where there is one, carries a very different signal, then compare the
 * output with plain arithmetic. One converter lives through a whole resampling run because its
 * filter spans buffers, while each whole-multiple case gets a new one. The queue test takes
 * samples, appends later ones, and returns the unused rest to the front.
 */
#include "engines/SampleBuffer.h"
#include "engines/SpeechRateConverter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using platform::AudioBuffer;
using platform::AudioFormat;
using platform::AudioSampleType;
using quillorna::SpeechRateConverter;

// Interleaved frames whose channel 0 counts up (0, 1, 2, ...) and whose other channels hold
// a value channel 0 never has, so a mix-down or a wrong channel shows.
AudioBuffer countingBuffer(double rate, int channels, int frames, int firstFrame = 0)
{
    // Every slot starts at -1000 and only channel 0 is overwritten below. Averaging two channels
    // would turn frame 6 into -497 instead of 6.
    std::vector<float> samples(std::size_t(frames) * std::size_t(channels), -1000.0f);
    for (int frame = 0; frame < frames; ++frame) {
        samples[std::size_t(frame) * std::size_t(channels)] = float(firstFrame + frame);
    }
    return AudioBuffer::fromFloats({rate, channels, AudioSampleType::float32}, samples);
}

TEST(SpeechRateConverterTest, WholeMultiplesOfSixteenKilohertzKeepEveryNthSampleOfChannelZero)
{
    // The expected count is 8192 divided by the step, rounded up, because frame 0 is kept. At 48
    // kHz the step is 3, so frames 0, 3, ... 8190 remain, which is 2731 samples.
    struct Case {
        double rate;
        int channels;
        std::size_t expected;
        int step;
    };
    const Case cases[] = {
        {16000, 1, 8192, 1},
        {32000, 1, 4096, 2},
        {48000, 1, 2731, 3},
        {48000, 2, 2731, 3},
        {96000, 4, 1366, 6},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testing::Message() << testCase.rate << " Hz x " << testCase.channels);
        SpeechRateConverter converter;
        std::vector<float> out;
        converter.convert(countingBuffer(testCase.rate, testCase.channels, 8192), out);
        ASSERT_EQ(out.size(), testCase.expected);
        for (std::size_t index = 0; index < out.size(); ++index) {
            ASSERT_EQ(out[index], float(index * std::size_t(testCase.step))) << index;
        }
    }
}

TEST(SpeechRateConverterTest, OtherRatesResampleChannelZeroWithAFilterThatRunsAcrossBuffers)
{
    // One second of a 440 Hz tone on channel 0 and a loud 3 kHz tone on channel 1, at 44.1 kHz.
    const double rate = 44100;
    SpeechRateConverter converter;
    std::vector<float> speech;
    std::vector<float> out;
    // The 88200 frames make ten full buffers and a last one of 6280. Time is computed from the
    // overall frame number, so the tones run on without a jump at buffer edges.
    for (int start = 0; start < 44100 * 2; start += 8192) {
        const int frames = std::min(8192, 44100 * 2 - start);
        std::vector<float> samples(std::size_t(frames) * 2);
        for (int frame = 0; frame < frames; ++frame) {
            const double t = double(start + frame) / rate;
            samples[std::size_t(frame) * 2] = 0.5f * float(std::sin(2 * std::numbers::pi * 440 * t));
            samples[std::size_t(frame) * 2 + 1] = 0.9f * float(std::sin(2 * std::numbers::pi * 3000 * t));
        }
        converter.convert(AudioBuffer::fromFloats({rate, 2, AudioSampleType::float32}, samples), out);
        speech.insert(speech.end(), out.begin(), out.end());
    }
    // About 2972 samples per 8192-frame buffer; the filter holds back a few milliseconds.
    EXPECT_NEAR(double(speech.size()), 32000, 250) << "two seconds become about 32,000 samples";

    // The output is channel 0's tone alone: its correlation with a 440 Hz sine at 16 kHz is
    // that of the tone (amplitude 0.5), and nothing of the 3 kHz channel came through.
    double in440 = 0;
    double in440Quadrature = 0;
    double in3000 = 0;
    double in3000Quadrature = 0;
    // Both ends are left out, so the filter's start and the cut-off end of the tone do not disturb
    // the measured amplitudes.
    const std::size_t from = 4000;
    const std::size_t to = speech.size() - 1000;
    for (std::size_t i = from; i < to; ++i) {
        const double t = double(i) / 16000;
        // Sine and cosine sums are combined with hypot below, so the filter's delay, which shifts
        // the phase, does not change the result. Twice the sum over the count gives the amplitude.
        // An equal mix of both channels would show about 0.25 at 440 Hz and 0.45 at 3 kHz.
        in440 += speech[i] * std::sin(2 * std::numbers::pi * 440 * t);
        in440Quadrature += speech[i] * std::cos(2 * std::numbers::pi * 440 * t);
        in3000 += speech[i] * std::sin(2 * std::numbers::pi * 3000 * t);
        in3000Quadrature += speech[i] * std::cos(2 * std::numbers::pi * 3000 * t);
    }
    const double count = double(to - from);
    EXPECT_NEAR(2 * std::hypot(in440, in440Quadrature) / count, 0.5, 0.03);
    EXPECT_LT(2 * std::hypot(in3000, in3000Quadrature) / count, 0.01);
}

TEST(SpeechRateConverterTest, BuffersWithoutFloatSamplesOrWithoutARateGiveNothing)
{
    SpeechRateConverter converter;
    // The vector starts filled, so a converter that returned early without clearing it would fail.
    std::vector<float> out {1, 2, 3};
    const std::int16_t pcm[] = {1, 2, 3, 4};
    converter.convert(AudioBuffer::fromInt16({48000, 1, AudioSampleType::int16}, pcm), out);
    EXPECT_TRUE(out.empty());
    converter.convert(countingBuffer(0, 1, 100), out);
    EXPECT_TRUE(out.empty());
}

TEST(SampleBufferTest, SamplesPutBackGoAheadOfThoseAppendedMeanwhile)
{
    quillorna::SampleBuffer buffer;
    const float first[] = {1, 2, 3, 4, 5};
    buffer.append(first);
    EXPECT_EQ(buffer.copy().size(), 5u) << "a copy leaves the samples";
    std::vector<float> taken = buffer.takeAll();
    EXPECT_EQ(buffer.size(), 0u);
    const float later[] = {6, 7};
    buffer.append(later);
    // Three of the five taken samples count as used. The remaining 4 and 5 must come before 6 and
    // 7, which arrived while they were out.
    buffer.putBackInFront(std::span<const float>(taken).subspan(3));
    EXPECT_EQ(buffer.takeAll(), (std::vector<float> {4, 5, 6, 7}));
}

}  // namespace
