/*
 * Measures the loudness of 10 ms frames to find pauses where an utterance can be cut. Partly
 * filled frames carry over between calls, so the size of the buffers does not matter.
 */
#include "platform/linux/pocketsphinx/UtterancePauses.h"

#include <algorithm>
#include <cmath>

namespace platform::pocketsphinx {

std::optional<std::size_t> UtterancePauses::cutIn(std::span<const std::int16_t> samples)
{
    for (std::size_t index = 0; index < samples.size(); ++index) {
        const double sample = samples[index];
        m_frameSquares += sample * sample;
        if (++m_frameFill == frameSamples && endFrame()) {
            return index + 1;
        }
    }
    return std::nullopt;
}

void UtterancePauses::startUtterance()
{
    m_utteranceFrames = 0;
    m_pauseRun = 0;
}

bool UtterancePauses::endFrame()
{
    // The added 1 gives digital silence 0 dB rather than the logarithm of zero.
    const double decibels = 10 * std::log10(m_frameSquares / frameSamples + 1);
    m_frameSquares = 0;
    m_frameFill = 0;
    m_speechLevel = std::max(decibels, m_speechLevel - levelFallPerFrameDecibels);
    ++m_utteranceFrames;
    // With speech at 60 dB, a frame below 35 dB extends the run and a louder one resets it.
    m_pauseRun = decibels < m_speechLevel - pauseBelowSpeechDecibels ? m_pauseRun + 1 : 0;
    const int needed = m_utteranceFrames >= longUtteranceFrames ? pauseFramesWhenLong : pauseFrames;
    if (m_utteranceFrames < shortestUtteranceFrames || m_pauseRun < needed) {
        return false;
    }
    startUtterance();
    return true;
}

}  // namespace platform::pocketsphinx
