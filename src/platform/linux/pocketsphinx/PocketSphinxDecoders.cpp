#include "platform/linux/pocketsphinx/PocketSphinxDecoders.h"

#include <pocketsphinx.h>

namespace platform::pocketsphinx {
namespace {

void freeDecoder(ps_decoder_s* decoder)
{
    if (decoder) {
        ps_free(decoder);
    }
}

std::mutex& loadMutex()
{
    // The library's argument parsing keeps global state.
    static std::mutex mutex;
    return mutex;
}

}  // namespace

Decoder PocketSphinxDecoders::acquire(const PocketSphinxModel& model)
{
    {
        std::lock_guard lock(m_mutex);
        auto& idle = m_idle[model.acousticModel];
        if (!idle.empty()) {
            Decoder decoder = std::move(idle.back());
            idle.pop_back();
            return decoder;
        }
    }
    std::lock_guard loading(loadMutex());
    const QByteArray acoustic = model.acousticModel.toLocal8Bit();
    const QByteArray language = model.languageModel.toLocal8Bit();
    const QByteArray dictionary = model.dictionary.toLocal8Bit();
    cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", acoustic.constData(), "-lm", language.constData(),
        "-dict", dictionary.constData(), "-logfn", "/dev/null", nullptr);
    if (!config) {
        return Decoder(nullptr, &freeDecoder);
    }
    ps_decoder_t* decoder = ps_init(config);
    // The decoder keeps its own reference to the configuration.
    cmd_ln_free_r(config);
    return Decoder(decoder, &freeDecoder);
}

void PocketSphinxDecoders::release(const PocketSphinxModel& model, Decoder decoder)
{
    if (!decoder) {
        return;
    }
    std::lock_guard lock(m_mutex);
    auto& idle = m_idle[model.acousticModel];
    // One spare per model is all a dictation program needs.
    if (idle.empty()) {
        idle.push_back(std::move(decoder));
    }
}

}  // namespace platform::pocketsphinx
