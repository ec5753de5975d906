/*
 * Plays a keyring whose answers can be delayed or refused. Lookups, removals and stores first pass
 * through answer(), which counts the call, waits out any hold or silence and returns with the lock
 * held. The caller then works on the items under that lock. Releasing a hold changes the flag
 * under the same lock and wakes the waiting threads, which check their condition again.
 */
#include "platform/scripted/InMemoryKeyStore.h"

#include <QCoreApplication>
#include <QThread>

namespace platform {

InMemoryKeyStore::~InMemoryKeyStore()
{
    // Both waits are lifted before finishService(), so that calls blocked in answer() can go on.
    releaseReads();
    answerAgain();
    finishService();
}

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

void InMemoryKeyStore::silence()
{
    const std::lock_guard guard(m_lock);
    m_silent = true;
}

void InMemoryKeyStore::answerAgain()
{
    {
        const std::lock_guard guard(m_lock);
        m_silent = false;
    }
    m_released.notify_all();
}

std::unique_lock<std::mutex> InMemoryKeyStore::answer(bool isRead) const
{
    const bool onMainThread
        = QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
    // Counted before the wait, so a call that is still blocked already shows in the counters.
    if (onMainThread) {
        ++mainThreadCalls;
    }
    if (isRead) {
        ++reads;
        if (onMainThread) {
            ++mainThreadReads;
        }
    }
    std::unique_lock guard(m_lock);
    // With reads held but no silence, a lookup waits here while a store or removal passes.
    m_released.wait(guard, [this, isRead] { return !m_silent && !(isRead && m_held); });
    return guard;
}

KeyLookup InMemoryKeyStore::lookup(const QString& service, const QString& account) const
{
    const auto guard = answer(true);
    if (!keyringRunning) {
        // The second value sets a missing keyring apart from a key that was merely not found.
        return {std::nullopt, true};
    }
    const auto found = m_items.find({service, account});
    if (found == m_items.end()) {
        return {};
    }
    return {found->second, false};
}

KeySaveResult InMemoryKeyStore::remove(const QString& service, const QString& account)
{
    const auto guard = answer(false);
    if (!keyringRunning) {
        return KeySaveResult::failure(keyringNeededToRemoveMessage());
    }
    // The refusal applies only to a key that exists; removing an absent one succeeds.
    if (removalRefusal && m_items.contains({service, account})) {
        return KeySaveResult::failure(keyringKeptMessage(*removalRefusal));
    }
    m_items.erase({service, account});
    return KeySaveResult::success();
}

void InMemoryKeyStore::plant(const QString& service, const QString& account, const QString& key)
{
    // Bypasses answer(): it is not counted, does not wait and works even with keyringRunning
    // false.
    const std::lock_guard guard(m_lock);
    m_items[{service, account}] = key;
}

KeySaveResult InMemoryKeyStore::store(const QString& service, const QString& account, const QString& key)
{
    const auto guard = answer(false);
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
