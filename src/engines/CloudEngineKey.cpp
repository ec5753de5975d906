/*
 * Reads, stores and removes one account's key through the key service. Reads that unpack the
 * lookup run in free coroutines holding their own copy of the account, so a suspended read never
 * touches the object that started it; the key service itself must outlive them.
 */
#include "engines/CloudEngineKey.h"

#include "pipeline/ApiKeyAccounts.h"
#include "platform/KeyService.h"

namespace quillorna {
namespace {

QCoro::Task<QString> keyForDictation(platform::KeyService& keys, QString account)
{
    // Asked anew: another program may have stored or removed the key since it was last read.
    platform::KeyLookup found = co_await keys.lookup(apiKeys::appService(), account, true);
    // A key that was found wins over both flags; with no key and both flags set, the silent error
    // is thrown.
    if (!found.key && found.keyringSilent) {
        throw platform::KeyringSilentError();
    }
    if (!found.key && found.keyringUnreachable) {
        throw platform::KeyringUnreachableError();
    }
    co_return found.key.value_or(QString());
}

QCoro::Task<std::optional<QString>> keyAlone(platform::KeyService& keys, QString account)
{
    platform::KeyLookup found = co_await keys.lookup(apiKeys::appService(), account);
    co_return std::move(found.key);
}

}  // namespace

CloudEngineKey::CloudEngineKey(platform::KeyStore& keys, QString account)
    : m_keys(keys.service())
    , m_account(std::move(account))
{
}

QCoro::Task<platform::KeyLookup> CloudEngineKey::load(bool again) const
{
    return m_keys.lookup(apiKeys::appService(), m_account, again);
}

QCoro::Task<std::optional<QString>> CloudEngineKey::storedKey() const
{
    return keyAlone(m_keys, m_account);
}

QCoro::Task<QString> CloudEngineKey::loadForDictation() const
{
    return keyForDictation(m_keys, m_account);
}

QCoro::Task<platform::KeySaveResult> CloudEngineKey::save(const std::optional<QString>& key)
{
    // A key of spaces alone counts as a removal; any other is handed on as given, not trimmed
    // here.
    if (!key || platform::trimmedKey(*key).isEmpty()) {
        return m_keys.remove(apiKeys::appService(), m_account);
    }
    return m_keys.save(apiKeys::appService(), m_account, *key);
}

}  // namespace quillorna
