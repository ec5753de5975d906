#pragma once

#include "platform/KeyStore.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <utility>

namespace platform {

// Keeps keys in memory; for tests. It can play a desktop without a keyring, a keyring that
// refuses new keys or keeps keys it is asked to remove, and one that does not answer at all.
// Keys may be read from any thread.
class InMemoryKeyStore : public KeyStore
{
public:
    InMemoryKeyStore() = default;
    ~InMemoryKeyStore() override;

    KeyLookup lookup(const QString& service, const QString& account) const override;
    KeySaveResult remove(const QString& service, const QString& account) override;

    // Puts a key in place as someone else would have stored it: unchecked, untrimmed.
    void plant(const QString& service, const QString& account, const QString& key);
    const std::map<std::pair<QString, QString>, QString>& items() const { return m_items; }

    // False plays a desktop without any keyring: nothing is found, nothing is stored.
    std::atomic<bool> keyringRunning = true;
    // When set, the keyring answers but refuses every new key with this reason.
    std::optional<QString> refusal;
    // When set, the keyring answers but keeps every key it is asked to remove, with this reason.
    std::optional<QString> removalRefusal;
    // How often a key was read, found or not; and how often on the main thread, where a
    // keyring that hangs would freeze the windows.
    mutable std::atomic<int> reads = 0;
    mutable std::atomic<int> mainThreadReads = 0;
    // While held, every read waits for the release: a keyring slow to answer.
    void holdReads();
    void releaseReads();
    // While silent, every operation waits until the keyring answers again: a keyring that
    // owns its name on the bus and never replies. The store answers again when it ends.
    void silence();
    void answerAgain();
    // How often any operation ran on the main thread.
    mutable std::atomic<int> mainThreadCalls = 0;

protected:
    KeySaveResult store(const QString& service, const QString& account, const QString& key) override;

private:
    // Waits while the keyring is silent (and, for reads, while reads are held); counts the call.
    std::unique_lock<std::mutex> answer(bool isRead) const;

    mutable std::mutex m_lock;
    mutable std::condition_variable m_released;
    bool m_held = false;
    bool m_silent = false;
    std::map<std::pair<QString, QString>, QString> m_items;
};

}  // namespace platform
