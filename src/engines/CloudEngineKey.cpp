#include "engines/CloudEngineKey.h"

#include "pipeline/ApiKeyAccounts.h"

namespace quillorna {

std::optional<QString> CloudEngineKey::load() const
{
    return m_keys.read(apiKeys::appService(), m_account);
}

std::optional<QString> CloudEngineKey::loadForDictation() const
{
    platform::KeyLookup found = m_keys.lookup(apiKeys::appService(), m_account);
    if (!found.key && found.keyringUnreachable) {
        throw platform::KeyringUnreachableError();
    }
    return std::move(found.key);
}

platform::KeySaveResult CloudEngineKey::save(const std::optional<QString>& key)
{
    if (!key || platform::trimmedKey(*key).isEmpty()) {
        m_keys.remove(apiKeys::appService(), m_account);
        return platform::KeySaveResult::success();
    }
    return m_keys.save(apiKeys::appService(), m_account, *key);
}

}  // namespace quillorna
