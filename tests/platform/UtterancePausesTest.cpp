/*
 * Feeds made-up audio to UtterancePauses and checks where it cuts long utterances. The table test
 * builds a tone with quiet gaps, hands it over in small buffers and compares the cuts, in seconds,
 * with the expected ones. One object sees the whole signal, because the length of the utterance so
 * far has to carry over from buffer to buffer.
 */
#include "platform/linux/pocketsphinx/UtterancePauses.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

using platform::pocketsphinx::UtterancePauses;

constexpr int rate = 16000;

// Loud "speech" (a tone) with quiet gaps: each gap is its start and length in seconds.
struct Gap {
    double start;
    double length;
};

std::vector<std::int16_t> speechWithGaps(double seconds, const std::vector<Gap>& gaps)
{
    std::vector<std::int16_t> samples(std::size_t(seconds * rate));
    for (std::size_t index = 0; index < samples.size(); ++index) {
        const double time = double(index) / rate;
        bool quiet = false;
        for (const Gap& gap : gaps) {
            quiet = quiet || (time >= gap.start && time < gap.start + gap.length);
        }
        // A quiet gap still has a little noise in it.
        const double amplitude = quiet ? 30 : 8000;
        // The tone passes through zero 440 times a second, so single quiet samples turn up in
        // speech as well; only a lasting low level makes a pause.
        samples[index] = std::int16_t(amplitude * std::sin(2 * std::numbers::pi * 220 * time));
    }
    return samples;
}

// The seconds into the audio at which the utterances were cut, fed in microphone-sized
// buffers.
std::vector<double> cutsIn(const std::vector<std::int16_t>& samples)
{
    UtterancePauses pauses;
    std::vector<double> cuts;
    std::size_t position = 0;
    while (position < samples.size()) {
        // 1024 samples are 64 ms, so a gap of 0.2 s spreads over several buffers and has to be
        // recognized across calls.
        const std::size_t length = std::min<std::size_t>(1024, samples.size() - position);
        std::span<const std::int16_t> rest(samples.data() + position, length);
        while (!rest.empty()) {
            const auto cut = pauses.cutIn(rest);
            if (!cut) {
                break;
            }
            // A cut counts from the start of the span passed in, so the part of the buffer already
            // consumed is added back before dividing by the rate.
            cuts.push_back(double(position + (rest.data() - (samples.data() + position)) + *cut) / rate);
            rest = rest.subspan(*cut);
        }
        position += length;
    }
    return cuts;
}

struct PauseCase {
    const char* rule;
    double seconds;
    std::vector<Gap> gaps;
    // Roughly where the cuts fall (within 0.1 s).
    std::vector<double> cuts;
};

void PrintTo(const PauseCase& c, std::ostream* out)
{
    *out << c.rule;
}

class UtterancePausesTable : public ::testing::TestWithParam<PauseCase>
{
};

TEST_P(UtterancePausesTable, EndsLongUtterancesInTheMiddleOfAPause)
{
    const std::vector<double> cuts = cutsIn(speechWithGaps(GetParam().seconds, GetParam().gaps));
    ASSERT_EQ(cuts.size(), GetParam().cuts.size());
    for (std::size_t index = 0; index < cuts.size(); ++index) {
        EXPECT_NEAR(cuts[index], GetParam().cuts[index], 0.1) << "cut " << index;
    }
}

// In the case with two cuts, the gap at 15 s comes only 3.85 s after the cut at 11.15 s and is
// passed over; the one at 22 s comes 10.85 s after it and cuts.
INSTANTIATE_TEST_SUITE_P(Speech, UtterancePausesTable,
    ::testing::Values(PauseCase {"a short utterance is never cut", 9.5, {{3, 0.3}, {6, 0.3}}, {}},
        PauseCase {"past ten seconds, a pause of a fifth of a second cuts", 14, {{6, 0.3}, {12, 0.2}}, {12.15}},
        PauseCase {"a gap as short as a consonant's closure does not cut", 14, {{11, 0.06}, {12, 0.08}}, {}},
        PauseCase {"once the utterance is long, a shorter pause cuts", 24, {{15, 0.12}, {21, 0.12}}, {21.1}},
        PauseCase {"after a cut the next utterance again needs ten seconds", 30, {{11, 0.3}, {15, 0.3}, {22, 0.3}},
            {11.15, 22.15}},
        PauseCase {"speech without any pause is never cut", 30, {}, {}}));

TEST(UtterancePausesTest, AnUtteranceTheRecognizerEndedStartsTheCountAnew)
{
    const auto samples = speechWithGaps(14, {{12, 0.3}});
    UtterancePauses pauses;
    const std::span<const std::int16_t> all(samples);
    // Eleven seconds in, the recognizer itself ended the utterance.
    EXPECT_EQ(pauses.cutIn(all.first(11 * rate)), std::nullopt);
    // Without this the count would stand at eleven seconds and the gap at 12 s would cut; now that
    // gap lies one second into the new utterance.
    pauses.startUtterance();
    EXPECT_EQ(pauses.cutIn(all.subspan(11 * rate)), std::nullopt);
}

}  // namespace
