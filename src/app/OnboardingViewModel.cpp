#include "app/OnboardingViewModel.h"

#include "app/WhatsNew.h"
#include "platform/KeyStore.h"
#include "settings/AppSettings.h"
#include "ui/settings/KeyEntryModel.h"

#include <QPointer>

namespace quillorna {

using Entry = KeychainProvider::Entry;

OnboardingViewModel::OnboardingViewModel(AppSettings& settings, const KeyServices& keys,
    std::function<std::optional<QString>()> shortcutError, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_keys(keys)
    , m_shortcutError(std::move(shortcutError))
{
}

bool OnboardingViewModel::requiresKey(STTEngineType engine)
{
    return engine == STTEngineType::openAIRealtime || engine == STTEngineType::deepgram
        || engine == STTEngineType::elevenLabsScribe;
}

KeychainProvider::Entry OnboardingViewModel::keyEntry(STTEngineType engine)
{
    switch (engine) {
    case STTEngineType::elevenLabsScribe:
        return Entry::elevenLabs;
    case STTEngineType::deepgram:
        return Entry::deepgram;
    default:
        return Entry::openAISpeech;
    }
}

KeychainProvider OnboardingViewModel::keyProvider() const
{
    return KeychainProvider(keyEntry(selectedEngine.value()), m_keys);
}

std::shared_ptr<KeyEntryModel> OnboardingViewModel::storedKey() const
{
    return KeyEntryModel::of(keyProvider());
}

std::optional<QString> OnboardingViewModel::shortcutError() const
{
    return m_shortcutError ? m_shortcutError() : std::nullopt;
}

void OnboardingViewModel::next()
{
    switch (currentStep.value()) {
    case Step::engine:
        currentStep.assign(requiresKey(selectedEngine.value()) ? Step::key : Step::shortcut);
        break;
    case Step::key: {
        // A key that finish could not store is stopped here, where the user can mend it.
        const QString trimmed = platform::trimmedKey(enteredKey.value());
        if (!trimmed.isEmpty()) {
            if (const auto refusal = platform::keyRefusal(trimmed)) {
                ++m_keyOutcomeGeneration;
                keyTestResult.assign(KeyTestResult::failed(*refusal));
                break;
            }
        }
        currentStep.assign(Step::shortcut);
        break;
    }
    case Step::shortcut:
        // "Ready" would not be true: the step itself offers another shortcut.
        if (shortcutError()) {
            break;
        }
        currentStep.assign(Step::done);
        break;
    case Step::done:
        break;
    }
}

void OnboardingViewModel::back()
{
    switch (currentStep.value()) {
    case Step::engine:
        break;
    case Step::key:
        currentStep.assign(Step::engine);
        break;
    case Step::shortcut:
        if (!requiresKey(selectedEngine.value())) {
            currentStep.assign(Step::engine);
            break;
        }
        if (m_skippedKey) {
            enteredKey.assign(m_skippedKey->key);
            keyTestResult.assign(m_skippedKey->outcome);
            m_skippedKey.reset();
        }
        currentStep.assign(Step::key);
        break;
    case Step::done:
        currentStep.assign(Step::shortcut);
        break;
    }
}

void OnboardingViewModel::skipKey()
{
    if (currentStep.value() != Step::key) {
        return;
    }
    m_skippedKey = SkippedKey {enteredKey.value(), keyTestResult.value()};
    ++m_keyOutcomeGeneration;
    enteredKey.assign(QString());
    keyTestResult.assign(KeyTestResult::idle());
    currentStep.assign(Step::shortcut);
}

QCoro::Task<bool> OnboardingViewModel::finish()
{
    if (m_finished || m_finishing) {
        co_return false;
    }
    const STTEngineType engine = selectedEngine.value();
    // The key first: a setup the keyring refused writes nothing, so that the next start
    // does not take a cloud engine without its key for an earlier user's choice.
    // Passed as typed: the key store trims it. A blank key never removes a stored one.
    // Through the key's model, so that a settings window open meanwhile shows it.
    if (requiresKey(engine) && !platform::trimmedKey(enteredKey.value()).isEmpty()) {
        const QPointer<OnboardingViewModel> self(this);
        const std::shared_ptr<KeyEntryModel> key = KeyEntryModel::of(keyProvider());
        m_finishing = true;
        const platform::KeySaveResult saved = co_await key->save(enteredKey.value());
        if (!self) {
            co_return false;
        }
        m_finishing = false;
        if (!saved.saved) {
            // Finishing now would lose the key without a word.
            ++m_keyOutcomeGeneration;
            keyTestResult.assign(KeyTestResult::failed(saved.failureMessage));
            currentStep.assign(Step::key);
            co_return false;
        }
    }
    m_finished = true;
    m_settings.setSelectedEngine(engine);
    m_settings.setHasCompletedOnboarding(true);
    m_settings.setLastSeenMajorVersion(whatsNewVersion);
    co_return true;
}

QCoro::Task<> OnboardingViewModel::testKey()
{
    const int generation = ++m_keyOutcomeGeneration;
    QPointer<OnboardingViewModel> self(this);
    // The typed key itself is tested; the stored key is never touched.
    const KeychainProvider::TestOutcome outcome = co_await keyProvider().testKey(enteredKey.value());
    if (!self || m_finished || generation != m_keyOutcomeGeneration) {
        co_return;
    }
    keyTestResult.assign(outcome.isSuccess() ? KeyTestResult::ok() : KeyTestResult::failed(outcome.message));
}

}  // namespace quillorna
