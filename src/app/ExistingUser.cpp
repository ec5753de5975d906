#include "app/ExistingUser.h"

#include "settings/AppSettings.h"
#include "ui/settings/KeychainProvider.h"

#include <array>

namespace quillorna {

bool settingsShowEarlierUse(const AppSettings& settings)
{
    return settings.selectedEngine() != STTEngineType::appleSpeech || settings.profiles().size() > 1
        || !settings.glossary().isEmpty() || !settings.customPresets().isEmpty();
}

QCoro::Task<bool> keyringShowsEarlierUse(const KeyServices& keys)
{
    using Entry = KeychainProvider::Entry;
    // A named array: the coroutine frame keeps it over the waits.
    constexpr std::array entries {Entry::openAISpeech, Entry::deepgram, Entry::elevenLabs, Entry::openAIPostProcessing,
        Entry::openRouter, Entry::deepL};
    for (const Entry entry : entries) {
        // Named: g++ 12 mishandles temporaries in a co_await expression.
        const KeychainProvider provider(entry, keys);
        const platform::KeyLookup found = co_await provider.currentKey();
        if (found.key && KeychainProvider::masked(*found.key)) {
            co_return true;
        }
    }
    co_return false;
}

}  // namespace quillorna
