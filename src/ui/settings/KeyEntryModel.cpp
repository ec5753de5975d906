#include "ui/settings/KeyEntryModel.h"

#include "pipeline/LLMService.h"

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
    made->reload();
    return made;
}

KeyEntryModel::KeyEntryModel(const KeychainProvider& provider)
    : m_provider(provider)
{
    // A language model's key saved or removed elsewhere (the AI & Language page, the setup)
    // goes through its service, which says so.
    if (provider.isLanguageModelKey()) {
        connect(&provider.services().languageModels, &LLMService::changed, this, &KeyEntryModel::reload);
    }
}

void KeyEntryModel::reload()
{
    m_maskedKey = m_provider.maskedKey();
    emit changed();
}

platform::KeySaveResult KeyEntryModel::save(const QString& key)
{
    const platform::KeySaveResult result = m_provider.saveKey(key);
    if (result.saved) {
        m_testResult.reset();
        reload();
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
