#include "ui/settings/KeyEntryModel.h"

#include "pipeline/LLMService.h"
#include "pipeline/TranslationService.h"
#include "platform/BackgroundWork.h"

#include <qcoro/qcorotask.h>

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
    // A key saved or removed elsewhere (the setup, another part of the program) goes
    // through its service, which says so.
    if (provider.isLanguageModelKey()) {
        connect(&provider.services().languageModels, &LLMService::changed, this, &KeyEntryModel::reload);
    } else if (provider.entry() == KeychainProvider::Entry::deepL) {
        connect(&provider.services().translation, &TranslationService::deepLKeyChanged, this, &KeyEntryModel::reload);
    }
}

std::optional<QString> KeyEntryModel::maskedKey() const
{
    return m_storedKey ? KeychainProvider::masked(*m_storedKey) : std::nullopt;
}

bool KeyEntryModel::hasUsableKey() const
{
    return m_storedKey && !platform::trimmedKey(*m_storedKey).isEmpty();
}

void KeyEntryModel::show(std::optional<QString> key)
{
    m_storedKey = std::move(key);
    m_known = true;
    emit changed();
}

void KeyEntryModel::reload()
{
    ++m_readings;
    show(m_provider.currentKey());
}

void KeyEntryModel::reloadInBackground()
{
    const int reading = ++m_readings;
    platform::startBackgroundWork<std::optional<QString>>(
        this, [provider = m_provider] { return provider.currentKey(); },
        [this, reading](std::optional<QString> key) {
            if (reading == m_readings) {
                show(std::move(key));
            }
        });
}

platform::KeySaveResult KeyEntryModel::save(const QString& key)
{
    const platform::KeySaveResult result = m_provider.saveKey(key);
    if (result.saved) {
        m_testResult.reset();
        // What was written is what is stored now; a reading still under way is out of date.
        ++m_readings;
        const QString stored = platform::trimmedKey(key);
        show(stored.isEmpty() ? std::nullopt : std::optional<QString>(stored));
    }
    return result;
}

void KeyEntryModel::remove()
{
    m_provider.saveKey(std::nullopt);
    m_testResult.reset();
    reload();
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
