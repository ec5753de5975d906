#pragma once

#include "platform/linux/pocketsphinx/PocketSphinxModels.h"

#include <QString>

#include <map>

#include <memory>
#include <mutex>
#include <vector>

struct ps_decoder_s;

namespace platform::pocketsphinx {

// A loaded decoder; freed when the last holder lets go.
using Decoder = std::unique_ptr<ps_decoder_s, void (*)(ps_decoder_s*)>;

// Loaded decoders kept between dictations, since loading a model takes most of a second.
// A decoder serves one recognition at a time.
class PocketSphinxDecoders
{
public:
    // A decoder of the model, loaded now when none is idle (call off the main thread);
    // an empty one when the model does not load.
    Decoder acquire(const PocketSphinxModel& model);
    // Hands a decoder back for the next recognition.
    void release(const PocketSphinxModel& model, Decoder decoder);

private:
    std::mutex m_mutex;
    std::map<QString, std::vector<Decoder>> m_idle;
};

}  // namespace platform::pocketsphinx
