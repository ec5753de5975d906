#pragma once

#include "platform/KeyStore.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <chrono>
#include <coroutine>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QThreadPool;

namespace platform {

namespace detail {

// A caller waiting for an operation: resumed once, by the answer or by the answer time.
struct KeyWaiter {
    std::coroutine_handle<> caller;
    bool resumed = false;
    bool answered = false;
};

// One operation under way on the key service's thread, with its result and its callers.
struct KeyOperation {
    std::vector<std::shared_ptr<KeyWaiter>> waiters;
    KeyLookup lookup;
    KeySaveResult write;
    // What the service does with the result on the main thread, before its callers go on.
    std::function<void(KeyOperation&)> thenOnMain;
    // Set on the service's thread once the work is done; the result then waits for delivery.
    std::atomic<bool> done = false;
    bool delivered = false;
};

}  // namespace detail

// The one door to the stored API keys. Every operation runs on a thread of its own, one
// after the other in the order they were asked for, so the main thread never waits for a
// keyring: a keyring may take long to answer, wait for the user to unlock it, or never
// answer at all. An operation not answered within the answer time ends for its caller as
// "the keyring does not answer"; it goes on, and what it finds or writes when the keyring
// answers at last still counts. Until the keyring answers again, every operation asked
// meanwhile ends for its caller at once in the same way (it could only wait behind the
// unanswered one), so that one action of the user waits at most one answer time in all.
//
// It remembers the last answer for each key, so that every page and engine reads a key
// once, and says through keyChanged() whenever what it knows of a key changes, whoever
// caused it. Lives on the main thread.
class KeyService : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds defaultAnswerTime {std::chrono::seconds(5)};

    explicit KeyService(KeyStore& store);
    // Waits for the operation under way; the store's backend ends a stuck one first.
    ~KeyService() override;

    // Waits for every operation under way and hands its answer to its callers, including
    // what those callers ask next. The store's backend does it first when it ends.
    void finishWork();

    // How long the keyring may take before it counts as not answering.
    void setAnswerTime(std::chrono::milliseconds answerTime) { m_answerTime = answerTime; }

    // What is known of the key: the last answer, or "does not answer"/"unreachable" when
    // that was the last outcome; nothing when it has not been read yet.
    std::optional<KeyLookup> known(const QString& service, const QString& account) const;

    // The key as last read, or read now when no answer is known yet (or the last reading
    // found no keyring or no answer). `again` reads it anew in any case, so that what
    // another program stored meanwhile shows; a reading under way is joined. A reading
    // asked for after a write of the key finds what the write left.
    QCoro::Task<KeyLookup> lookup(QString service, QString account, bool again = false);
    // Stores the key trimmed; a key that cannot be stored as it is is refused at once.
    QCoro::Task<KeySaveResult> save(QString service, QString account, QString key);
    // Removes the key; the result says when it is still stored.
    QCoro::Task<KeySaveResult> remove(QString service, QString account);

signals:
    // What is known of the account's key under the service changed.
    void keyChanged(const QString& service, const QString& account);

private:
    using Item = std::pair<QString, QString>;

    std::shared_ptr<detail::KeyOperation> start(
        std::function<void(detail::KeyOperation&)> work, std::function<void(detail::KeyOperation&)> thenOnMain);
    // True when the operation finished within the answer time.
    QCoro::Task<bool> answeredInTime(std::shared_ptr<detail::KeyOperation> operation);
    void resume(const std::shared_ptr<detail::KeyWaiter>& waiter, bool answered);
    // The answer time of the waiter's operation has passed.
    void giveUp(
        const std::shared_ptr<detail::KeyWaiter>& waiter, const std::shared_ptr<detail::KeyOperation>& operation);
    // An operation went unanswered within its answer time and the keyring has not answered since.
    bool keyringSilent() const { return m_unanswered && !m_unanswered->done; }
    std::shared_ptr<detail::KeyOperation> reading(const Item& item);
    // Hands the result to the service and its callers on the main thread, once.
    void deliver(const std::shared_ptr<detail::KeyOperation>& operation);
    void learn(const Item& item, KeyLookup lookup);
    QCoro::Task<KeySaveResult> write(Item item, std::optional<QString> key);

    KeyStore& m_store;
    std::unique_ptr<QThreadPool> m_thread;
    std::chrono::milliseconds m_answerTime = defaultAnswerTime;
    std::map<Item, KeyLookup> m_known;
    // Readings under way that were asked for after the key's last write, for others to join.
    std::map<Item, std::shared_ptr<detail::KeyOperation>> m_readings;
    // How many writes of each key are under way: what is known of it may be out of date.
    std::map<Item, int> m_writesUnderway;
    // The last operation the keyring left unanswered within the answer time.
    std::shared_ptr<detail::KeyOperation> m_unanswered;
    std::vector<std::shared_ptr<detail::KeyOperation>> m_underway;
};

}  // namespace platform
