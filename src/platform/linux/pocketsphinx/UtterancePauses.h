#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace platform::pocketsphinx {

// Finds where a long utterance may end although the speaker never stopped: the short
// pauses between words of run-on speech, too short for the recognizer's own speech
// detection. Ending the recognizer's utterance there settles its words during the
// dictation, so that the stop only finishes the last few seconds.
//
// Works on 16 kHz mono samples in frames of 10 ms. A frame counts as a pause when it is
// far quieter than the recent speech. After a few seconds of utterance, a pause long
// enough not to be the closure of a consonant inside a word ends it; the longer the
// utterance grows, the shorter the pause it takes.
class UtterancePauses
{
public:
    static constexpr int frameSamples = 160;
    // An utterance shorter than this is never cut: its final pass is quick anyway, and
    // every cut costs the recognizer the context of the words before it.
    static constexpr int shortestUtteranceFrames = 1000;
    // The pause it takes to cut, and the shorter one once the utterance has grown long.
    static constexpr int pauseFrames = 15;
    static constexpr int pauseFramesWhenLong = 10;
    static constexpr int longUtteranceFrames = 2000;
    // How much quieter than the recent speech a pause is, and how fast that level falls.
    static constexpr double pauseBelowSpeechDecibels = 25;
    static constexpr double levelFallPerFrameDecibels = 0.05;

    // Looks through the next samples of the utterance: the number of them up to the point
    // where it should end (in the middle of a pause), or nothing to take them all. Call
    // again with the samples after the cut, which belong to the next utterance.
    std::optional<std::size_t> cutIn(std::span<const std::int16_t> samples);
    // An utterance starts (the recognizer ended the previous one by itself).
    void startUtterance();

private:
    // Ends a frame; true when the utterance should end after it.
    bool endFrame();

    double m_frameSquares = 0;
    int m_frameFill = 0;
    double m_speechLevel = 0;
    int m_utteranceFrames = 0;
    int m_pauseRun = 0;
};

}  // namespace platform::pocketsphinx
