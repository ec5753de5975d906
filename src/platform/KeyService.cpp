#include "platform/KeyService.h"

#include "platform/BackgroundWork.h"
#include "platform/MainThread.h"

#include <QPointer>
#include <QThreadPool>

#include <QTimer>

namespace platform {

KeyService::KeyService(KeyStore& store)
    : m_store(store)
    , m_thread(std::make_unique<QThreadPool>())
{
    // One thread: operations end in the order they were asked for, so the last answer
    // about a key is the latest.
    m_thread->setMaxThreadCount(1);
    m_thread->setExpiryTimeout(30000);
}

KeyService::~KeyService()
{
    finishWork();
}

void KeyService::finishWork()
{
    // What is under way ends while the service is still there: its callers go on now with
    // the answers, rather than later with a service that is gone.
    while (!m_underway.empty()) {
        m_thread->waitForDone();
        const std::vector<std::shared_ptr<detail::KeyOperation>> finished = m_underway;
        for (const auto& operation : finished) {
            deliver(operation);
        }
    }
}

std::optional<KeyLookup> KeyService::known(const QString& service, const QString& account) const
{
    const auto found = m_known.find({service, account});
    if (found == m_known.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::shared_ptr<detail::KeyOperation> KeyService::start(
    std::function<void(detail::KeyOperation&)> work, std::function<void(detail::KeyOperation&)> thenOnMain)
{
    auto operation = std::make_shared<detail::KeyOperation>();
    operation->thenOnMain = std::move(thenOnMain);
    m_underway.push_back(operation);
    detail::countBackgroundWork(1);
    m_thread->start([operation, work = std::move(work), self = QPointer<KeyService>(this)]() mutable {
        work(*operation);
        operation->done = true;
        // Moved on: the operation, made on the main thread, must also end there.
        postToMain(nullptr, [operation = std::move(operation), self] {
            if (self) {
                self->deliver(operation);
            }
        });
    });
    return operation;
}

void KeyService::deliver(const std::shared_ptr<detail::KeyOperation>& operation)
{
    if (operation->delivered || !operation->done) {
        return;
    }
    operation->delivered = true;
    std::erase(m_underway, operation);
    if (m_unanswered == operation) {
        m_unanswered.reset();
    }
    detail::countBackgroundWork(-1);
    operation->thenOnMain(*operation);
    const std::vector<std::shared_ptr<detail::KeyWaiter>> waiters = operation->waiters;
    for (const auto& waiter : waiters) {
        resume(waiter, true);
    }
}

void KeyService::resume(const std::shared_ptr<detail::KeyWaiter>& waiter, bool answered)
{
    if (waiter->resumed) {
        return;
    }
    waiter->resumed = true;
    waiter->answered = answered;
    waiter->caller.resume();
}

void KeyService::giveUp(
    const std::shared_ptr<detail::KeyWaiter>& waiter, const std::shared_ptr<detail::KeyOperation>& operation)
{
    // An operation done on the keyring's side whose answer has yet to reach the main thread
    // was answered: only one still in the keyring makes the keyring silent.
    if (!waiter->resumed && !operation->done) {
        m_unanswered = operation;
    }
    resume(waiter, false);
}

QCoro::Task<bool> KeyService::answeredInTime(std::shared_ptr<detail::KeyOperation> operation)
{
    // Behind an operation the keyring left unanswered this one can only end once that one
    // has: its caller hears at once that the keyring does not answer, rather than after
    // another answer time.
    if (!operation->delivered && keyringSilent()) {
        co_return false;
    }
    // Resumed directly, by the delivery or by the timer, never through the event queue: the
    // caller goes on while the service is still there.
    struct Awaiter {
        KeyService* service;
        std::shared_ptr<detail::KeyOperation> operation;
        std::shared_ptr<detail::KeyWaiter> waiter = std::make_shared<detail::KeyWaiter>();
        bool await_ready() const noexcept { return operation->delivered; }
        void await_suspend(std::coroutine_handle<> caller)
        {
            waiter->caller = caller;
            operation->waiters.push_back(waiter);
            QTimer::singleShot(service->m_answerTime, service,
                [service = service, waiter = waiter, operation = operation] { service->giveUp(waiter, operation); });
        }
        bool await_resume() const noexcept { return operation->delivered && (waiter->answered || !waiter->caller); }
    };
    // Named: g++ 12 mishandles temporaries in a co_await expression.
    Awaiter awaiter {this, std::move(operation)};
    const bool answered = co_await awaiter;
    co_return answered;
}

std::shared_ptr<detail::KeyOperation> KeyService::reading(const Item& item)
{
    std::shared_ptr<detail::KeyOperation>& under = m_readings[item];
    if (!under) {
        under
            = start([&store = m_store, item](
                        detail::KeyOperation& operation) { operation.lookup = store.lookup(item.first, item.second); },
                [this, item](detail::KeyOperation& operation) {
                    // A write may have let go of this reading and a later one taken its place.
                    if (const auto joined = m_readings.find(item);
                        joined != m_readings.end() && joined->second.get() == &operation) {
                        m_readings.erase(joined);
                    }
                    learn(item, operation.lookup);
                });
    }
    return under;
}

void KeyService::learn(const Item& item, KeyLookup lookup)
{
    const auto found = m_known.find(item);
    if (found != m_known.end() && found->second == lookup) {
        return;
    }
    m_known[item] = std::move(lookup);
    emit keyChanged(item.first, item.second);
}

QCoro::Task<KeyLookup> KeyService::lookup(QString service, QString account, bool again)
{
    const Item item {std::move(service), std::move(account)};
    // Copies: QCoro's promise moves from any lvalue given to co_return.
    // While a write of the key is under way what is known may be out of date: the reading
    // waits behind the write.
    if (const auto found = m_known.find(item);
        !again && found != m_known.end() && found->second.answered() && !m_writesUnderway.contains(item)) {
        KeyLookup known = found->second;
        co_return known;
    }
    const std::shared_ptr<detail::KeyOperation> operation = reading(item);
    const QPointer<KeyService> self(this);
    if (co_await answeredInTime(operation)) {
        KeyLookup answer = operation->lookup;
        co_return answer;
    }
    KeyLookup silent {std::nullopt, false, true};
    if (self) {
        learn(item, silent);
    }
    co_return silent;
}

QCoro::Task<KeySaveResult> KeyService::save(QString service, QString account, QString key)
{
    const QString trimmed = trimmedKey(key);
    if (const auto refusal = keyRefusal(trimmed)) {
        co_return KeySaveResult::failure(*refusal);
    }
    KeySaveResult result = co_await write({std::move(service), std::move(account)}, trimmed);
    co_return result;
}

QCoro::Task<KeySaveResult> KeyService::remove(QString service, QString account)
{
    KeySaveResult result = co_await write({std::move(service), std::move(account)}, std::nullopt);
    co_return result;
}

QCoro::Task<KeySaveResult> KeyService::write(Item item, std::optional<QString> key)
{
    // A reading under way began before this write and finds what was there before it: from
    // now on readers start a reading of their own, which runs after the write.
    m_readings.erase(item);
    ++m_writesUnderway[item];
    const std::shared_ptr<detail::KeyOperation> operation = start(
        [&store = m_store, item, key](detail::KeyOperation& operation) {
            operation.write = key ? store.save(item.first, item.second, *key) : store.remove(item.first, item.second);
        },
        [this, item, key](detail::KeyOperation& operation) {
            if (const auto writes = m_writesUnderway.find(item);
                writes != m_writesUnderway.end() && --writes->second == 0) {
                m_writesUnderway.erase(writes);
            }
            // A write that failed leaves the key as it was.
            if (operation.write.saved) {
                learn(item, KeyLookup {key, false, false});
            }
        });
    if (co_await answeredInTime(operation)) {
        KeySaveResult answer = operation->write;
        co_return answer;
    }
    co_return KeySaveResult::failure(KeyStore::keyringSilentWriteMessage());
}

}  // namespace platform
