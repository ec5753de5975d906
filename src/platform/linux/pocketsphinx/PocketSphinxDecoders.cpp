/*
 * Loads PocketSphinx decoders and keeps a spare between recognitions, so that most dictations skip
 * the slow load. A decoder moves from load() or the idle map through acquire() to one recognition,
 * and back through release(); while it is out, the map holds no trace of it. startAfresh() runs on
 * each acquire, so what an earlier recognition adapted does not carry over. m_mutex guards just
 * the idle map, and loading happens outside it.
 */
#include "platform/linux/pocketsphinx/PocketSphinxDecoders.h"

#include <pocketsphinx.h>
#include <sphinxbase/feat.h>

#include <algorithm>
#include <optional>
#include <type_traits>

namespace platform::pocketsphinx {
namespace {

static_assert(std::is_same_v<mfcc_t, float>, "the library is built with floating-point features");

void freeDecoder(ps_decoder_s* decoder)
{
    if (decoder) {
        ps_free(decoder);
    }
}

// One mutex for the whole process, since the parsing state it protects is shared by every
// PocketSphinxDecoders object.
std::mutex& loadMutex()
{
    // The library's argument parsing keeps global state.
    static std::mutex mutex;
    return mutex;
}

// The result points into the decoder and lives no longer than it; null when the decoder has no
// feature extractor.
cmn_t* liveMean(ps_decoder_t* decoder)
{
    feat_t* features = ps_get_feat(decoder);
    return features ? features->cmn_struct : nullptr;
}

}  // namespace

Decoder Decoder::load(const PocketSphinxModel& model)
{
    Decoder loaded;
    std::lock_guard loading(loadMutex());
    const QByteArray acoustic = model.acousticModel.toLocal8Bit();
    const QByteArray language = model.languageModel.toLocal8Bit();
    const QByteArray dictionary = model.dictionary.toLocal8Bit();
    cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", acoustic.constData(), "-lm", language.constData(),
        "-dict", dictionary.constData(), "-logfn", "/dev/null", nullptr);
    if (!config) {
        return loaded;
    }
    // When ps_init fails the pointer is null, the configuration is still released, and the caller
    // sees an empty decoder.
    loaded.m_decoder = {ps_init(config), &freeDecoder};
    // The decoder keeps its own reference to the configuration.
    cmd_ln_free_r(config);
    if (const cmn_t* mean = loaded ? liveMean(loaded.get()) : nullptr) {
        // Copied now, before any audio can move the live mean away from the model's own.
        loaded.m_initialMean.assign(mean->cmn_mean, mean->cmn_mean + mean->veclen);
    }
    return loaded;
}

void Decoder::startAfresh()
{
    if (!m_decoder) {
        return;
    }
    // As after loading: the model's initial mean, and nothing accumulated towards the next.
    if (cmn_t* mean = liveMean(get()); mean && int(m_initialMean.size()) == mean->veclen) {
        std::copy(m_initialMean.begin(), m_initialMean.end(), mean->cmn_mean);
        std::fill(mean->sum, mean->sum + mean->veclen, mfcc_t(0));
        mean->nframe = 0;
    }
    // A new stream: the noise estimate and the speech detection begin anew.
    ps_start_stream(get());
}

Decoder PocketSphinxDecoders::acquire(const PocketSphinxModel& model)
{
    std::optional<Decoder> idleDecoder;
    {
        std::lock_guard lock(m_mutex);
        auto& idle = m_idle[model.acousticModel];
        if (!idle.empty()) {
            idleDecoder.emplace(std::move(idle.back()));
            idle.pop_back();
        }
    }
    // Loaded without m_mutex, so a slow load does not hold up release() or another acquire(). Two
    // recognitions at once each get a decoder of their own.
    Decoder decoder = idleDecoder ? std::move(*idleDecoder) : Decoder::load(model);
    decoder.startAfresh();
    return decoder;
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
        // With a spare already there, the decoder is freed along with the parameter.
        idle.push_back(std::move(decoder));
    }
}

bool PocketSphinxDecoders::preload(const PocketSphinxModel& model)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_idle[model.acousticModel].empty()) {
            return true;
        }
    }
    Decoder decoder = Decoder::load(model);
    if (!decoder) {
        return false;
    }
    release(model, std::move(decoder));
    return true;
}

}  // namespace platform::pocketsphinx
