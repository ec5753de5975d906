/*
 * Holds what the AI page shows and carries out its actions against the language-model service, the
 * DeepL service, the settings and the key models. Actions that need an answer set their state,
 * start a task and finish in a callback, which updates the state and emits changed() for the page
 * to redraw. Two fill flags decide whether a key read from the keyring may replace the text of a
 * field; typing, saving and removing turn them off. followProvider() has to run after each change
 * of provider, because the key methods work on whatever m_key it left.
 */
#include "ui/ai-profiles/AISettingsModel.h"

#include "pipeline/KeyCheck.h"
#include "pipeline/LLMService.h"
#include "pipeline/TranslationService.h"
#include "platform/KeyStore.h"
#include "platform/LocalizedError.h"
#include "settings/AppSettings.h"
#include "ui/settings/KeyCheckLine.h"
#include "ui/settings/KeyEntryModel.h"
#include "ui/settings/KeychainProvider.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

#include <cmath>

namespace quillorna {
namespace {

const QString connectionTestText = QStringLiteral("Hello this is a test");

// Runs on after the page is gone; `finish` is told the result line.
QCoro::Task<> runConnectionTest(LLMService& service, std::function<void(QString)> finish)
{
    QString line;
    try {
        const QString reply = co_await service.process(
            connectionTestText, QStringLiteral("auto"), QStringLiteral("en"), QString(), false, {});
        // testSucceeded() looks for the word "Success" in this line, so the two must change
        // together.
        line = QStringLiteral("Success: \"") + reply + QLatin1Char('"');
    } catch (...) {
        // A failure becomes a line as well, so finish runs either way; without that call
        // m_isTesting would stay set and no further test could start.
        line = QStringLiteral("Error: ") + platform::describeException(std::current_exception());
    }
    finish(line);
}

// The registry's entry for the provider's key, whose hint is the key's opening characters.
std::optional<KeychainProvider::Entry> registryEntry(LLMProvider provider)
{
    switch (provider) {
    case LLMProvider::openAI:
        return KeychainProvider::Entry::openAIPostProcessing;
    case LLMProvider::groq:
        return KeychainProvider::Entry::groq;
    case LLMProvider::gemini:
        return KeychainProvider::Entry::gemini;
    case LLMProvider::openRouter:
        return KeychainProvider::Entry::openRouter;
    case LLMProvider::ollamaCloud:
        return KeychainProvider::Entry::ollamaCloud;
    // No entry means no key model: m_key stays null for this provider, and each method that uses
    // it has to allow for that.
    case LLMProvider::ollama:
        break;
    }
    return std::nullopt;
}

}  // namespace

AISettingsModel::AISettingsModel(const KeyServices& services, AppSettings& settings, QObject* parent)
    : QObject(parent)
    , m_services(services)
    , m_llmService(services.languageModels)
    , m_translation(services.translation)
    , m_settings(settings)
    , m_shownProvider(m_llmService.currentProvider())
    , m_shownModel(m_llmService.currentModel())
    , m_deepLKey(KeyEntryModel::of(KeychainProvider(KeychainProvider::Entry::deepL, services)))
{
    // A key's change comes from its model; the service's own signal redraws for the
    // provider and the model.
    connect(&m_llmService, &LLMService::changed, this, &AISettingsModel::serviceChanged);
    followProvider();
    // Key models are shared, so this one may have been read already for another row; only an
    // unread one is asked for here.
    if (!m_deepLKey->isKnown()) {
        m_deepLKey->reload();
    }
    connect(m_deepLKey.get(), &KeyEntryModel::changed, this, &AISettingsModel::deepLKeyChanged);
    m_stopWaitSubscription = m_settings.observeTranslateStopWaitSeconds([this](const double& seconds) {
        m_stopWaitSeconds = seconds;
        emit changed();
    });
}

AISettingsModel::~AISettingsModel() = default;

void AISettingsModel::serviceChanged()
{
    // Comes before the comparison so that m_key fits the current provider even when the signal
    // turns out to need no redraw.
    followProvider();
    const LLMProvider provider = currentProvider();
    const QString model = currentModel();
    // The service may signal for things this page does not show; only a new provider or model gets
    // past here.
    if (provider == m_shownProvider && model == m_shownModel) {
        return;
    }
    m_shownProvider = provider;
    m_shownModel = model;
    emit changed();
}

void AISettingsModel::followProvider()
{
    const std::optional<KeychainProvider::Entry> entry = registryEntry(currentProvider());
    const std::optional<KeychainProvider> key
        = entry ? std::optional(KeychainProvider(*entry, m_services)) : std::nullopt;
    // The same key account means the model in hand is still right. Leaving here also keeps a
    // second call, as from selectProvider() after serviceChanged(), from connecting to the same
    // model twice.
    if (m_key && key && m_key->provider().keyAccount() == key->keyAccount()) {
        return;
    }
    if (m_key) {
        // The old model can live on in other rows that share it; still connected, its changes
        // would go on redrawing this page for a provider it no longer shows.
        disconnect(m_key.get(), nullptr, this, nullptr);
    }
    m_key = key ? KeyEntryModel::of(*key) : nullptr;
    if (!m_key) {
        return;
    }
    if (!m_key->isKnown()) {
        m_key->reload();
    }
    connect(m_key.get(), &KeyEntryModel::changed, this, [this] {
        fillKeyFields();
        emit changed();
    });
}

void AISettingsModel::deepLKeyChanged()
{
    // Removed here or elsewhere: the save mark goes with it.
    if (!hasStoredDeepLKey()) {
        m_deepLSaveStatus = DeepLSaveStatus::idle;
    }
    fillKeyFields();
    emit changed();
}

LLMProvider AISettingsModel::currentProvider() const
{
    return m_llmService.currentProvider();
}

QString AISettingsModel::currentModel() const
{
    return m_llmService.currentModel();
}

QList<LLMModel> AISettingsModel::models() const
{
    const QList<LLMModel>& catalogue = modelCatalogue(currentProvider());
    // The installed names count only for Ollama. They stay stored while another provider is
    // chosen, and until a first answer names some, the plain catalogue stands in.
    if (currentProvider() != LLMProvider::ollama || m_installedOllamaModels.isEmpty()) {
        return catalogue;
    }
    // Installed models come first, and a catalogue entry with the same id is left out so that no
    // model is listed twice. With "a" and "b" installed and a catalogue of "b" and "c", the list
    // is a, b, c, where b carries the installed mark.
    QList<LLMModel> list;
    for (const QString& name : m_installedOllamaModels) {
        list.append(LLMModel {name, name, QStringLiteral("installed on this computer")});
    }
    for (const LLMModel& model : catalogue) {
        if (!m_installedOllamaModels.contains(model.id)) {
            list.append(model);
        }
    }
    return list;
}

void AISettingsModel::refreshInstalledModels()
{
    // One question at a time: the flag is cleared only when the answer arrives, and calls made
    // until then are dropped.
    if (currentProvider() != LLMProvider::ollama || m_isAskingOllama) {
        return;
    }
    m_isAskingOllama = true;
    // The answer comes on its own; when the page is gone by then, nothing is written.
    QCoro::connect(m_llmService.probeOllama(), this, [this](const OllamaStatus& status) {
        m_isAskingOllama = false;
        // An unchanged answer causes no redraw, which matters because the page asks on each visit.
        if (status.installedModels != m_installedOllamaModels) {
            m_installedOllamaModels = status.installedModels;
            emit changed();
        }
    });
}

std::optional<int> AISettingsModel::currentModelRow() const
{
    // A row holds only for the list of this moment. With a catalogue of "b" and "c", model "c" is
    // row 1; once "a" and "b" are reported as installed it is row 2, so ask again after changed().
    const QString model = currentModel();
    const QList<LLMModel> list = models();
    for (int row = 0; row < list.size(); ++row) {
        if (list[row].id == model) {
            return row;
        }
    }
    return std::nullopt;
}

void AISettingsModel::selectProvider(LLMProvider provider)
{
    // The provider is set first because followProvider() and refreshInstalledModels() both read it
    // back from the service.
    m_llmService.setProvider(provider);
    followProvider();
    if (m_key) {
        // Read anew, as every showing of a provider's key does.
        m_key->reload();
    }
    // What is known now, and the fresh reading once it is in.
    m_apiKeyInput = m_key ? m_key->storedKey().value_or(QString()) : QString();
    // Lets the reading started above fill the field when it arrives, through the key model's
    // changed signal and fillKeyFields().
    m_fillKeyInput = true;
    m_showKey = false;
    // The test result and the save failure belonged to the previous provider's key.
    m_testResult.reset();
    m_keySaveFailure.reset();
    refreshInstalledModels();
    emit changed();
}

void AISettingsModel::setModel(const QString& modelId)
{
    // No changed() here: the service's own signal leads to serviceChanged(), which announces the
    // new model.
    m_llmService.setModel(modelId);
}

bool AISettingsModel::showsKeySection() const
{
    return currentProvider() != LLMProvider::ollama;
}

QString AISettingsModel::keyHeading() const
{
    return displayName(currentProvider()) + QStringLiteral(" API Key");
}

QString AISettingsModel::keyPlaceholder() const
{
    const std::optional<KeychainProvider::Entry> entry = registryEntry(currentProvider());
    return entry ? KeychainProvider::keyHint(*entry) : QString();
}

void AISettingsModel::setApiKeyInput(const QString& text)
{
    // Text equal to what is held is not typing. When the page writes the field itself and the edit
    // comes back here, the fill flag stays on and a later reading can still fill it.
    if (text == m_apiKeyInput) {
        return;
    }
    m_fillKeyInput = false;
    m_apiKeyInput = text;
    emit changed();
}

void AISettingsModel::toggleShowKey()
{
    m_showKey = !m_showKey;
    emit changed();
}

bool AISettingsModel::hasStoredKey() const
{
    return m_key && m_key->hasKey();
}

bool AISettingsModel::showsKeySaved() const
{
    return hasStoredKey() && !m_keySaveFailure;
}

bool AISettingsModel::canSaveKey() const
{
    // Trimming serves only this test; saveAPIKey() passes the field on as it was typed.
    return !platform::trimmedKey(m_apiKeyInput).isEmpty();
}

void AISettingsModel::saveAPIKey()
{
    if (!canSaveKey() || !m_key) {
        return;
    }
    // The user's text stands from here on: a reading that arrives during the save must not replace
    // it.
    m_fillKeyInput = false;
    QCoro::connect(m_key->save(m_apiKeyInput), this, [this](const platform::KeySaveResult& result) {
        // Success also clears the message of an earlier refusal, which showsKeySaved() needs
        // before it can be true again.
        m_keySaveFailure = result.saved ? std::nullopt : std::optional<QString>(result.failureMessage);
        emit changed();
    });
}

std::optional<QString> AISettingsModel::keySaveFailure() const
{
    // A refused save or removal is the more specific news, so it goes before the general state of
    // the keyring.
    if (m_keySaveFailure) {
        return m_keySaveFailure;
    }
    return m_key ? m_key->keyringStatus() : std::nullopt;
}

void AISettingsModel::removeAPIKey()
{
    m_keySaveFailure.reset();
    // Keeps a late reading from putting the key back into the field while it is being removed.
    m_fillKeyInput = false;
    // Removes the current and the older item; the key's model redraws every row of it.
    if (!m_key) {
        m_apiKeyInput.clear();
        emit changed();
        return;
    }
    QCoro::connect(m_key->remove(), this, [this](const platform::KeySaveResult& result) {
        if (result.saved) {
            m_apiKeyInput.clear();
        } else {
            // Still stored: the field keeps showing it, with the reason.
            m_keySaveFailure = result.failureMessage;
        }
        emit changed();
    });
}

void AISettingsModel::loadStoredKeys()
{
    // Read anew: a key may have been stored by another program since.
    m_fillKeyInput = true;
    m_fillDeepLKeyInput = true;
    // Shows at once what the shared models already know. The fresh readings asked for below arrive
    // later by their changed signals and fill the fields again if the flags are still on.
    fillKeyFields();
    if (m_key) {
        m_key->reload();
    }
    m_deepLKey->reload();
    emit changed();
}

void AISettingsModel::fillKeyFields()
{
    // The flag is not cleared by filling, so each later change of the key is taken over too, until
    // the user edits, saves or removes. Without a stored key the text is left alone.
    if (m_fillKeyInput && m_key && m_key->hasKey()) {
        m_apiKeyInput = *m_key->storedKey();
    }
    if (m_fillDeepLKeyInput) {
        if (const std::optional<QString>& deepLKey = m_deepLKey->storedKey()) {
            m_deepLKeyInput = *deepLKey;
        }
    }
}

bool AISettingsModel::testSucceeded() const
{
    return m_testResult && m_testResult->contains(QStringLiteral("Success"));
}

void AISettingsModel::testConnection()
{
    if (m_isTesting) {
        return;
    }
    m_isTesting = true;
    // The old result goes and the page redraws before the request starts, so a result on show is
    // never that of an earlier test while a new one runs.
    m_testResult.reset();
    emit changed();

    // The test can outlast this object. The QPointer turns null when the model is destroyed, and
    // the line is then dropped.
    QPointer<AISettingsModel> self(this);
    const LLMProvider provider = currentProvider();
    runConnectionTest(m_llmService, [self, provider](QString line) {
        if (self) {
            self->finishConnectionTest(provider, std::move(line));
        }
    });
}

void AISettingsModel::finishConnectionTest(LLMProvider provider, QString line)
{
    // Cleared whatever provider the answer is for; otherwise switching provider during a test
    // would block all later ones.
    m_isTesting = false;
    // A result belongs under the provider it was asked of.
    if (provider == currentProvider()) {
        m_testResult = std::move(line);
    }
    emit changed();
}

int AISettingsModel::stopWaitStep() const
{
    // Two steps to the second: 8.0 s gives 16, and 4.3 s gives 8.6, rounded to 9. Values outside
    // the slider's range land on its ends, so 2.0 s gives 4 and is raised to 6.
    const int step = static_cast<int>(std::lround(m_stopWaitSeconds * 2));
    return std::clamp(step, minimumStopWaitStep, maximumStopWaitStep);
}

void AISettingsModel::setStopWaitStep(int step)
{
    // Divided by 2.0, not 2, to keep the half seconds: step 17 is 8.5 s, where whole-number
    // division would give 8. m_stopWaitSeconds is left to the settings subscription, which also
    // emits changed().
    m_settings.setTranslateStopWaitSeconds(std::clamp(step, minimumStopWaitStep, maximumStopWaitStep) / 2.0);
}

QString AISettingsModel::stopWaitText() const
{
    // Always a full stop as decimal separator, whatever the desktop's language.
    return QString::number(m_stopWaitSeconds, 'f', 1) + QLatin1Char('s');
}

void AISettingsModel::setDeepLKeyInput(const QString& text)
{
    if (text == m_deepLKeyInput) {
        return;
    }
    m_fillDeepLKeyInput = false;
    m_deepLKeyInput = text;
    emit changed();
}

void AISettingsModel::toggleShowDeepLKey()
{
    m_showDeepLKey = !m_showDeepLKey;
    emit changed();
}

bool AISettingsModel::hasStoredDeepLKey() const
{
    return m_deepLKey->storedKey().has_value();
}

bool AISettingsModel::canSaveDeepLKey() const
{
    return !platform::trimmedKey(m_deepLKeyInput).isEmpty();
}

void AISettingsModel::saveDeepLKey()
{
    if (!canSaveDeepLKey()) {
        return;
    }
    m_fillDeepLKeyInput = false;
    QCoro::connect(m_deepLKey->save(m_deepLKeyInput), this, [this](const platform::KeySaveResult& result) {
        if (result.saved) {
            m_deepLSaveStatus = DeepLSaveStatus::saved;
            m_deepLSaveFailure.reset();
        } else {
            m_deepLSaveStatus = DeepLSaveStatus::idle;
            m_deepLSaveFailure = result.failureMessage;
        }
        // The last verdict may have been about a different key than the one just given to the
        // store.
        m_deepLTestStatus.reset();
        emit changed();
    });
}

void AISettingsModel::removeDeepLKey()
{
    m_fillDeepLKeyInput = false;
    m_deepLSaveFailure.reset();
    m_deepLTestStatus.reset();
    QCoro::connect(m_deepLKey->remove(), this, [this](const platform::KeySaveResult& result) {
        if (result.saved) {
            m_deepLKeyInput.clear();
            m_deepLSaveStatus = DeepLSaveStatus::idle;
        } else {
            // Still stored: the field keeps showing it, with the reason.
            m_deepLSaveFailure = result.failureMessage;
        }
        emit changed();
    });
}

bool AISettingsModel::keyStorageIsSure() const
{
    // Without a key model there is nothing to vouch for, so the local provider gives false.
    // keySaveFailure() covers the keyring's own status as well as a refused save.
    return m_key && !keySaveFailure() && !m_key->keyringUnreachable();
}

bool AISettingsModel::deepLKeyStorageIsSure() const
{
    return !deepLSaveFailure() && !m_deepLKey->keyringUnreachable();
}

std::optional<QString> AISettingsModel::deepLSaveFailure() const
{
    if (m_deepLSaveFailure) {
        return m_deepLSaveFailure;
    }
    return m_deepLKey->keyringStatus();
}

bool AISettingsModel::deepLTestSucceeded() const
{
    return m_deepLTestStatus && isKeyCheckSuccess(*m_deepLTestStatus);
}

std::optional<QString> AISettingsModel::deepLKeyToTest() const
{
    // A field of blanks counts as empty and falls back to the stored key, so a stray space does
    // not hide it.
    if (!platform::trimmedKey(m_deepLKeyInput).isEmpty()) {
        return m_deepLKeyInput;
    }
    return m_deepLKey->storedKey();
}

bool AISettingsModel::canTestDeepLKey() const
{
    return !m_isTestingDeepL && !platform::trimmedKey(deepLKeyToTest().value_or(QString())).isEmpty();
}

void AISettingsModel::testDeepLKey()
{
    if (!canTestDeepLKey()) {
        return;
    }
    const HeaderKey key = headerKey(deepLKeyToTest());
    // A refusal is shown in the place of a test answer, and m_isTestingDeepL is never set, as no
    // request follows.
    if (key.refusal) {
        m_deepLTestStatus = *key.refusal;
        emit changed();
        return;
    }
    m_isTestingDeepL = true;
    m_deepLTestStatus.reset();
    emit changed();

    // The check runs on after the page is gone; then nothing is written.
    QCoro::connect(m_translation.requestDeepLUsage(key.key), this, [this](const KeyCheckAnswer& answer) {
        m_isTestingDeepL = false;
        m_deepLTestStatus = keyCheckLine(answer);
        emit changed();
    });
}

QString AISettingsModel::howItWorksProviderStep() const
{
    // Plain text: the page escapes it before giving it to its label.
    return QStringLiteral("If AI post-processing is ON, text is sent to ") + displayName(currentProvider())
        + QStringLiteral(" for cleanup + translation");
}

}  // namespace quillorna
