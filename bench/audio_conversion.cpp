// Converting microphone audio to what the speech services take: one second of 48 kHz
// stereo float, in the 4800-frame buffers of the streaming engines' taps, to 16 kHz mono
// 16-bit (and to 16 kHz mono float, as the on-device engines keep it), and to 24 kHz mono
// 16-bit for the OpenAI Realtime engines.

#include "platform/AudioConverter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

using platform::AudioBuffer;
using platform::AudioFormat;
using platform::AudioSampleType;

const AudioFormat microphone {48000, 2, AudioSampleType::float32};
constexpr int framesPerBuffer = 4800;

std::vector<AudioBuffer> oneSecondOfSpeechLikeAudio()
{
    std::vector<AudioBuffer> buffers;
    std::vector<float> samples(size_t(framesPerBuffer) * 2);
    for (int buffer = 0; buffer < 48000 / framesPerBuffer; ++buffer) {
        for (int frame = 0; frame < framesPerBuffer; ++frame) {
            const double t = double(buffer * framesPerBuffer + frame) / 48000;
            const float value = float(
                0.3 * std::sin(2 * std::numbers::pi * 220 * t) + 0.1 * std::sin(2 * std::numbers::pi * 1900 * t));
            samples[size_t(frame) * 2] = value;
            samples[size_t(frame) * 2 + 1] = 0.8f * value;
        }
        buffers.push_back(AudioBuffer::fromFloats(microphone, samples));
    }
    return buffers;
}

void convertOneSecond(benchmark::State& state, AudioSampleType targetType, double targetRate = 16000)
{
    const auto buffers = oneSecondOfSpeechLikeAudio();
    auto converter = platform::AudioConverter::make(microphone, {targetRate, 1, targetType});
    for (auto _ : state) {
        for (const AudioBuffer& buffer : buffers) {
            auto converted = converter->convert(buffer);
            benchmark::DoNotOptimize(converted);
        }
    }
    // Seconds of audio per second of work.
    state.counters["realtime_x"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_OneSecond48kStereoTo16kMonoInt16(benchmark::State& state)
{
    convertOneSecond(state, AudioSampleType::int16);
}
BENCHMARK(BM_OneSecond48kStereoTo16kMonoInt16)->Unit(benchmark::kMicrosecond);

void BM_OneSecond48kStereoTo16kMonoFloat(benchmark::State& state)
{
    convertOneSecond(state, AudioSampleType::float32);
}
BENCHMARK(BM_OneSecond48kStereoTo16kMonoFloat)->Unit(benchmark::kMicrosecond);

void BM_OneSecond48kStereoTo24kMonoInt16(benchmark::State& state)
{
    convertOneSecond(state, AudioSampleType::int16, 24000);
}
BENCHMARK(BM_OneSecond48kStereoTo24kMonoInt16)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
