#include "platform/scripted/InMemoryKeyStore.h"

#include <QCoreApplication>
#include <QThread>

namespace platform {

void InMemoryKeyStore::holdReads()
{
    const std::lock_guard guard(m_lock);
    m_held = true;
}

void InMemoryKeyStore::releaseReads()
{
    {
        const std::lock_guard guard(m_lock);
        m_held = false;
    }
    m_released.notify_all();
}

KeyLookup InMemoryKeyStore::lookup(const QString& service, const QString& account) const
{
    ++reads;
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread()) {
        ++mainThreadReads;
    }
    std::unique_lock guard(m_lock);
    m_released.wait(guard, [this] { return !m_held; });
    if (!keyringRunning) {
        return {std::nullopt, true};
    }
    const auto found = m_items.find({service, account});
    if (found == m_items.end()) {
        return {};
    }
    return {found->second, false};
}

void InMemoryKeyStore::remove(const QString& service, const QString& account)
{
    if (keyringRunning) {
        const std::lock_guard guard(m_lock);
        m_items.erase({service, account});
    }
}

void InMemoryKeyStore::plant(const QString& service, const QString& account, const QString& key)
{
    const std::lock_guard guard(m_lock);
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
    const std::lock_guard guard(m_lock);
    m_items[{service, account}] = key;
    return KeySaveResult::success();
}

}  // namespace platform
