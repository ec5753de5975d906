#pragma once

#include "platform/linux/pocketsphinx/PocketSphinxModels.h"

#include <QString>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

struct ps_decoder_s;

namespace platform::pocketsphinx {

// A loaded decoder; freed with its holder.
class Decoder
{
public:
    // Loads the model (most of a second: call off the main thread); an empty decoder when
    // the model does not load.
    static Decoder load(const PocketSphinxModel& model);

    explicit operator bool() const { return m_decoder != nullptr; }
    ps_decoder_s* get() const { return m_decoder.get(); }

    // Forgets what earlier dictations taught the decoder: the cepstral mean it adapted to
    // their voice and room, and the noise estimate of their stream. Each dictation is
    // then decoded as the first one after loading.
    void startAfresh();

private:
    Decoder() = default;

    std::unique_ptr<ps_decoder_s, void (*)(ps_decoder_s*)> m_decoder {nullptr, nullptr};
    // The cepstral mean the model starts with.
    std::vector<float> m_initialMean;
};

// Loaded decoders kept between dictations, since loading a model takes most of a second.
// A decoder serves one recognition at a time.
class PocketSphinxDecoders
{
public:
    // A decoder of the model, fresh for a new dictation: an idle one, else one loaded now
    // (call off the main thread); an empty one when the model does not load.
    Decoder acquire(const PocketSphinxModel& model);
    // Hands a decoder back for the next recognition.
    void release(const PocketSphinxModel& model, Decoder decoder);
    // Loads a decoder of the model for the next recognition unless one is idle already
    // (call off the main thread); false when the model does not load.
    bool preload(const PocketSphinxModel& model);

private:
    std::mutex m_mutex;
    std::map<QString, std::vector<Decoder>> m_idle;
};

}  // namespace platform::pocketsphinx
