#include "app/ExistingUser.h"

#include "settings/AppSettings.h"
#include "ui/settings/KeychainProvider.h"

namespace quillorna {

bool isExistingUser(const AppSettings& settings, const KeyServices& keys)
{
    if (settings.selectedEngine() != STTEngineType::appleSpeech || settings.profiles().size() > 1
        || !settings.glossary().isEmpty() || !settings.customPresets().isEmpty()) {
        return true;
    }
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
