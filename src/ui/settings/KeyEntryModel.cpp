#include "ui/settings/KeyEntryModel.h"

#include "platform/KeyService.h"

#include <QPointer>
#include <QTimer>

#include <map>
#include <utility>

namespace quillorna {

std::shared_ptr<KeyEntryModel> KeyEntryModel::of(const KeychainProvider& provider)
{
    // One model per key and per set of key services: a test's own services never meet the
    // program's.
    using Account = std::pair<const KeyServices*, QString>;
    static std::map<Account, std::weak_ptr<KeyEntryModel>> models;
    const Account account {&provider.services(), provider.keyAccount()};
    if (auto held = models[account].lock()) {
        return held;
    }
    std::erase_if(models, [](const auto& entry) { return entry.second.expired(); });
    std::shared_ptr<KeyEntryModel> made(new KeyEntryModel(provider));
    models[account] = made;
    return made;
}

KeyEntryModel::KeyEntryModel(const KeychainProvider& provider)
    : m_provider(provider)
{
    // Whoever stored or removed the key, and whatever a reading found: the key service
    // says so, and it already knows the answer.
    connect(&provider.services().keys.service(), &platform::KeyService::keyChanged, this,
        [this](const QString& service, const QString& account) {
            if (!m_provider.keepsKeyUnder(service, account)) {
                return;
            }
            // The keyring's silence, told by the reading that gave up on it: reading again
            // would only queue behind the call it left waiting and tell it one answer time
            // later. The reading under way ends with the same silence.
            const std::optional<platform::KeyLookup> known
                = m_provider.services().keys.service().known(service, account);
            if (known && known->keyringSilent) {
                ++m_readings;
                show(*known);
                return;
            }
            read(false);
        });
}

std::optional<QString> KeyEntryModel::maskedKey() const
{
    return m_storedKey ? KeychainProvider::masked(*m_storedKey) : std::nullopt;
}

bool KeyEntryModel::hasUsableKey() const
{
    return m_storedKey && !platform::trimmedKey(*m_storedKey).isEmpty();
}

std::optional<QString> KeyEntryModel::keyringStatus() const
{
    return m_keyringSilent ? std::optional(platform::KeyStore::keyringSilentStatus()) : std::nullopt;
}

void KeyEntryModel::show(const platform::KeyLookup& found)
{
    const std::optional<QString> storedBefore = m_storedKey;
    const bool knownBefore = m_known;
    const bool heardBefore = m_heardFrom;
    const bool silentBefore = m_keyringSilent;
    const bool unreachableBefore = m_keyringUnreachable;
    const bool overdueBefore = m_readingOverdue;
    // Without an answer the last key known stays: it may well still be stored.
    if (found.answered()) {
        m_storedKey = found.key;
        m_known = true;
    }
    m_keyringSilent = found.keyringSilent;
    m_keyringUnreachable = found.keyringUnreachable;
    m_readingOverdue = false;
    m_heardFrom = true;
    // A key's change reaches the model once for every item under which it may be stored
    // (a save also removes the older items): only a change of what shows redraws the rows.
    if (m_storedKey != storedBefore || m_known != knownBefore || m_heardFrom != heardBefore
        || m_keyringSilent != silentBefore || m_keyringUnreachable != unreachableBefore
        || m_readingOverdue != overdueBefore) {
        emit changed();
    }
}

void KeyEntryModel::read(bool again)
{
    const int reading = ++m_readings;
    // The last answer stands for the key only while the keyring answers this reading soon.
    QTimer::singleShot(readingGrace, this, [this, reading] {
        if (reading == m_readings && reading != m_answeredReading && m_heardFrom && !m_readingOverdue) {
            m_readingOverdue = true;
            emit changed();
        }
    });
    QCoro::connect(m_provider.currentKey(again), this, [this, reading](const platform::KeyLookup& found) {
        if (reading == m_readings) {
            m_answeredReading = reading;
            show(found);
        }
    });
}

void KeyEntryModel::reload()
{
    read(true);
}

QCoro::Task<platform::KeySaveResult> KeyEntryModel::save(QString key)
{
    return write(std::move(key));
}

QCoro::Task<platform::KeySaveResult> KeyEntryModel::remove()
{
    return write(std::nullopt);
}

QCoro::Task<platform::KeySaveResult> KeyEntryModel::write(std::optional<QString> key)
{
    const QPointer<KeyEntryModel> self(this);
    const KeychainProvider provider = m_provider;
    ++m_writes;
    m_writeFailure.reset();
    emit changed();
    const platform::KeySaveResult result = co_await provider.saveKey(key);
    if (!self) {
        co_return result;
    }
    --m_writes;
    if (result.saved) {
        m_testResult.reset();
        // What was written is what is stored now; a reading still under way is out of date.
        ++m_readings;
        const QString stored = key ? platform::trimmedKey(*key) : QString();
        m_storedKey = stored.isEmpty() ? std::nullopt : std::optional<QString>(stored);
        m_known = true;
        m_heardFrom = true;
        m_keyringSilent = false;
        m_keyringUnreachable = false;
        m_readingOverdue = false;
    } else {
        m_writeFailure = result.failureMessage;
    }
    emit changed();
    co_return result;
}

void KeyEntryModel::test()
{
    if (m_isTesting) {
        return;
    }
    m_isTesting = true;
    m_testResult.reset();
    emit changed();
    // The test runs on its own; when no row holds the model by the time it ends, nothing is written.
    QCoro::connect(m_provider.testKey(), this, [this](const TestOutcome& outcome) {
        m_testResult = outcome;
        m_isTesting = false;
        emit changed();
    });
}

}  // namespace quillorna
