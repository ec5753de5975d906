#pragma once

#include "platform/AudioBuffer.h"

#include <QString>

#include <memory>
#include <optional>

namespace platform {

// Converts a stream of buffers from one format to another: sample rate, channel count
// (several channels are mixed down to one) and sample type. The resampling filter keeps its
// state from one buffer to the next, so a stream converted in pieces sounds like the stream
// converted at once. One converter serves one stream on one thread at a time.
class AudioConverter
{
public:
    virtual ~AudioConverter() = default;

    const AudioFormat& sourceFormat() const { return m_source; }
    const AudioFormat& targetFormat() const { return m_target; }

    // All the output the filter has for this input so far (a little less than the input's
    // length at the start of a stream, while the filter fills). Nothing when the input is
    // not in the source format or the conversion failed; lastError() then says why.
    virtual std::optional<AudioBuffer> convert(const AudioBuffer& input) = 0;

    // Why the last conversion gave nothing; empty after one that succeeded.
    const QString& lastError() const { return m_lastError; }

    // Nothing when this pair of formats cannot be converted (an invalid format, or a target
    // with more than one channel that differs from the source's).
    static std::unique_ptr<AudioConverter> make(const AudioFormat& source, const AudioFormat& target);

protected:
    AudioConverter(AudioFormat source, AudioFormat target)
        : m_source(source)
        , m_target(target)
    {
    }

    void setLastError(QString reason) { m_lastError = std::move(reason); }

private:
    AudioFormat m_source;
    AudioFormat m_target;
    QString m_lastError;
};

}  // namespace platform
