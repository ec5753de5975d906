/*
 * Finds a provider's key in the keyring, trying the current item before the older one, and turns
 * the outcome into the key a request uses.
 */
#include "pipeline/LanguageModelKey.h"

#include "pipeline/ApiKeyAccounts.h"
#include "platform/KeyService.h"

namespace quillorna {

QCoro::Task<platform::KeyLookup> languageModelKey(platform::KeyService& keys, LLMProvider provider, bool again)
{
    const QString raw = rawValue(provider);
    platform::KeyLookup current
        = co_await keys.lookup(apiKeys::appService(), apiKeys::languageModelAccount(raw), again);
    // Without an answer the search stops too, so that the caller sees this state and not the
    // outcome of a second lookup.
    if (current.key || !current.answered()) {
        co_return current;
    }
    platform::KeyLookup older = co_await keys.lookup(apiKeys::olderLanguageModelService(), raw, again);
    co_return older;
}

QCoro::Task<QString> languageModelRequestKey(platform::KeyService& keys, LLMProvider provider)
{
    // Asked anew: another program may have stored or removed the key since it was last read.
    const platform::KeyLookup found = co_await languageModelKey(keys, provider, true);
    // Checked before the fallback to "", which would otherwise send the request over the relay.
    if (found.keyringSilent) {
        throw platform::KeyringSilentError();
    }
    co_return found.key.value_or(QString());
}

}  // namespace quillorna
