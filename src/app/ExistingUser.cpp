#include "app/ExistingUser.h"

#include "settings/AppSettings.h"
#include "ui/settings/KeychainProvider.h"

namespace quillorna {

bool settingsShowEarlierUse(const AppSettings& settings)
{
    return settings.selectedEngine() != STTEngineType::appleSpeech || settings.profiles().size() > 1
        || !settings.glossary().isEmpty() || !settings.customPresets().isEmpty();
}

bool keyringShowsEarlierUse(const KeyServices& keys)
{
    using Entry = KeychainProvider::Entry;
    for (const Entry entry : {Entry::openAISpeech, Entry::deepgram, Entry::elevenLabs, Entry::openAIPostProcessing,
             Entry::openRouter, Entry::deepL}) {
        if (KeychainProvider(entry, keys).maskedKey()) {
            return true;
        }
    }
    return false;
}

}  // namespace quillorna
