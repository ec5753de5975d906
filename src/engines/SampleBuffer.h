#pragma once

#include <cstddef>
#include <mutex>
#include <span>
#include <vector>

namespace quillorna {

// The 16 kHz mono samples of an on-device dictation, shared by the audio thread that
// appends them and the engine that reads them. Every operation holds the lock only for the
// copy or the swap, never while samples are transcribed.
class SampleBuffer
{
public:
    void append(std::span<const float> samples);
    // All samples; the buffer keeps them.
    std::vector<float> copy() const;
    // All samples; the buffer is left empty with its capacity kept.
    std::vector<float> takeAll();
    // Puts samples taken earlier back ahead of whatever was appended since.
    void putBackInFront(std::span<const float> samples);
    void clear();
    std::size_t size() const;

private:
    mutable std::mutex m_mutex;
    std::vector<float> m_samples;
};

}  // namespace quillorna
