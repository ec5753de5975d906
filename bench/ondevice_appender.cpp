// The on-device engines' tap work on the audio thread: one 8192-frame stereo buffer brought
// to 16 kHz mono (channel 0) and appended to the dictation's sample buffer, at 48 kHz (every
// third sample kept) and at 44.1 kHz (resampled).

#include "engines/SampleBuffer.h"
#include "engines/SpeechRateConverter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

platform::AudioBuffer speechLikeBuffer(double rate)
{
    constexpr int frames = 8192;
    std::vector<float> samples(std::size_t(frames) * 2);
    for (int frame = 0; frame < frames; ++frame) {
        const double t = double(frame) / rate;
        const float value
            = float(0.3 * std::sin(2 * std::numbers::pi * 220 * t) + 0.1 * std::sin(2 * std::numbers::pi * 1900 * t));
        samples[std::size_t(frame) * 2] = value;
        samples[std::size_t(frame) * 2 + 1] = 0.8f * value;
    }
    return platform::AudioBuffer::fromFloats({rate, 2, platform::AudioSampleType::float32}, samples);
}

void appendOneBuffer(benchmark::State& state, double rate)
{
    const platform::AudioBuffer buffer = speechLikeBuffer(rate);
    quillorna::SpeechRateConverter converter;
    quillorna::SampleBuffer samples;
    std::vector<float> converted;
    std::size_t appended = 0;
    for (auto _ : state) {
        converter.convert(buffer, converted);
        samples.append(converted);
        appended += converted.size();
        // A dictation's buffer is emptied by its stop; keep it from growing without end.
        if (appended > 16'000 * 600) {
            state.PauseTiming();
            samples.clear();
            appended = 0;
            state.ResumeTiming();
        }
    }
    state.counters["samples_out"] = double(converted.size());
}

void BM_AppendOne8192FrameBufferAt48k(benchmark::State& state)
{
    appendOneBuffer(state, 48000);
}
BENCHMARK(BM_AppendOne8192FrameBufferAt48k)->Unit(benchmark::kMicrosecond);

void BM_AppendOne8192FrameBufferAt44k1(benchmark::State& state)
{
    appendOneBuffer(state, 44100);
}
BENCHMARK(BM_AppendOne8192FrameBufferAt44k1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
