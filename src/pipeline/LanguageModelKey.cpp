#include "pipeline/LanguageModelKey.h"

#include "pipeline/ApiKeyAccounts.h"
#include "platform/KeyStore.h"

namespace quillorna {

QString languageModelRequestKey(const platform::KeyStore& keys, LLMProvider provider)
{
    const QString raw = rawValue(provider);
    if (auto key = keys.read(apiKeys::appService(), apiKeys::languageModelAccount(raw))) {
        return *key;
    }
    return keys.read(apiKeys::olderLanguageModelService(), raw).value_or(QString());
}

}  // namespace quillorna
