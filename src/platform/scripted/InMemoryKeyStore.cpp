#include "platform/scripted/InMemoryKeyStore.h"

namespace platform {

std::optional<QString> InMemoryKeyStore::read(const QString& service, const QString& account) const
{
    ++reads;
    if (!keyringRunning) {
        return std::nullopt;
    }
    const auto found = m_items.find({service, account});
    if (found == m_items.end()) {
        return std::nullopt;
    }
    return found->second;
}

KeyLookup InMemoryKeyStore::lookup(const QString& service, const QString& account) const
{
    return {read(service, account), !keyringRunning};
}

void InMemoryKeyStore::remove(const QString& service, const QString& account)
{
    if (keyringRunning) {
        m_items.erase({service, account});
    }
}

void InMemoryKeyStore::plant(const QString& service, const QString& account, const QString& key)
{
    m_items[{service, account}] = key;
}

KeySaveResult InMemoryKeyStore::store(const QString& service, const QString& account, const QString& key)
{
    if (!keyringRunning) {
        return KeySaveResult::failure(keyringNeededMessage());
    }
    if (refusal) {
        return KeySaveResult::failure(keyringRefusedMessage(*refusal));
    }
    m_items[{service, account}] = key;
    return KeySaveResult::success();
}

}  // namespace platform
