#pragma once

#include "platform/AudioBuffer.h"

#include <memory>
#include <vector>

namespace platform {
class AudioConverter;
}

namespace quillorna {

// Brings channel 0 of the microphone's buffers to 16 kHz mono, for the on-device models.
// At a whole multiple of 16 kHz it keeps every n-th sample as it is; at any other rate it
// resamples with the project's converter, kept from buffer to buffer (so the filter runs on
// across buffers) until the rate changes. The other channels are never mixed in. One
// converter serves one capture on its audio thread.
class SpeechRateConverter
{
public:
    static constexpr double speechRate = 16000;

    SpeechRateConverter();
    ~SpeechRateConverter();

    // Replaces `out` with the 16 kHz samples of `buffer`'s channel 0; leaves it empty for a
    // buffer without float samples or without a rate.
    void convert(const platform::AudioBuffer& buffer, std::vector<float>& out);

private:
    std::unique_ptr<platform::AudioConverter> m_converter;
    std::vector<float> m_channel;
};

}  // namespace quillorna
