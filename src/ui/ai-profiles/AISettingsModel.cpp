#include "ui/ai-profiles/AISettingsModel.h"

#include "pipeline/KeyCheck.h"
#include "pipeline/LLMService.h"
#include "pipeline/TranslationService.h"
#include "platform/KeyStore.h"
#include "platform/LocalizedError.h"
#include "settings/AppSettings.h"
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
        line = QStringLiteral("Success: \"") + reply + QLatin1Char('"');
    } catch (...) {
        line = QStringLiteral("Error: ") + platform::describeException(std::current_exception());
    }
    finish(line);
}

// Runs on after the page is gone; `finish` is told the result line.
QCoro::Task<> runDeepLTest(TranslationService& translation, QString key, std::function<void(QString)> finish)
{
    const KeyCheckAnswer answer = co_await translation.requestDeepLUsage(key);
    if (answer.failure) {
        finish(QStringLiteral("✗ Network error: ") + *answer.failure);
    } else if (answer.status == 200) {
        finish(QStringLiteral("✓ Key valid"));
    } else {
        finish(QStringLiteral("✗ Invalid key (HTTP %1)").arg(answer.status));
    }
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
    case LLMProvider::ollama:
    case LLMProvider::ollamaCloud:
        break;
    }
    return std::nullopt;
}

}  // namespace

AISettingsModel::AISettingsModel(
    LLMService& llmService, TranslationService& translation, AppSettings& settings, QObject* parent)
    : QObject(parent)
    , m_llmService(llmService)
    , m_translation(translation)
    , m_settings(settings)
{
    connect(&m_llmService, &LLMService::changed, this, &AISettingsModel::changed);
    m_stopWaitSubscription = m_settings.observeTranslateStopWaitSeconds([this](const double& seconds) {
        m_stopWaitSeconds = seconds;
        emit changed();
    });
}

AISettingsModel::~AISettingsModel() = default;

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
    if (currentProvider() != LLMProvider::ollama || m_installedOllamaModels.isEmpty()) {
        return catalogue;
    }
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
    if (currentProvider() != LLMProvider::ollama || m_isAskingOllama) {
        return;
    }
    m_isAskingOllama = true;
    // The answer comes on its own; when the page is gone by then, nothing is written.
    QCoro::connect(m_llmService.probeOllama(), this, [this](const OllamaStatus& status) {
        m_isAskingOllama = false;
        if (status.installedModels != m_installedOllamaModels) {
            m_installedOllamaModels = status.installedModels;
            emit changed();
        }
    });
}

std::optional<int> AISettingsModel::currentModelRow() const
{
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
    m_llmService.setProvider(provider);
    m_apiKeyInput = m_llmService.requestKey(provider);
    m_showKey = false;
    m_testResult.reset();
    m_keySaveFailure.reset();
    refreshInstalledModels();
    emit changed();
}

void AISettingsModel::setModel(const QString& modelId)
{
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
    if (text == m_apiKeyInput) {
        return;
    }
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
    return !m_llmService.requestKey(currentProvider()).isEmpty();
}

bool AISettingsModel::showsKeySaved() const
{
    return hasStoredKey() && !m_keySaveFailure;
}

bool AISettingsModel::canSaveKey() const
{
    return !platform::trimmedKey(m_apiKeyInput).isEmpty();
}

void AISettingsModel::saveAPIKey()
{
    if (!canSaveKey()) {
        return;
    }
    const platform::KeySaveResult result = m_llmService.setAPIKey(m_apiKeyInput, currentProvider());
    m_keySaveFailure = result.saved ? std::nullopt : std::optional<QString>(result.failureMessage);
    emit changed();
}

void AISettingsModel::removeAPIKey()
{
    m_apiKeyInput.clear();
    m_keySaveFailure.reset();
    // A blank key removes the current and the older item and announces the change,
    // which redraws this page.
    m_llmService.setAPIKey(QString(), currentProvider());
}

void AISettingsModel::loadStoredKeys()
{
    const QString key = m_llmService.requestKey(currentProvider());
    if (!key.isEmpty()) {
        m_apiKeyInput = key;
    }
    if (const std::optional<QString> deepLKey = m_translation.loadDeepLKey()) {
        m_deepLKeyInput = *deepLKey;
    }
    emit changed();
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
    m_testResult.reset();
    emit changed();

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
    m_isTesting = false;
    // A result belongs under the provider it was asked of.
    if (provider == currentProvider()) {
        m_testResult = std::move(line);
    }
    emit changed();
}

int AISettingsModel::stopWaitStep() const
{
    const int step = static_cast<int>(std::lround(m_stopWaitSeconds * 2));
    return std::clamp(step, minimumStopWaitStep, maximumStopWaitStep);
}

void AISettingsModel::setStopWaitStep(int step)
{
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
    return m_translation.loadDeepLKey().has_value();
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
    const platform::KeySaveResult result = m_translation.saveDeepLKey(m_deepLKeyInput);
    if (result.saved) {
        m_deepLSaveStatus = DeepLSaveStatus::saved;
        m_deepLSaveFailure.reset();
    } else {
        m_deepLSaveStatus = DeepLSaveStatus::idle;
        m_deepLSaveFailure = result.failureMessage;
    }
    m_deepLTestStatus.reset();
    emit changed();
}

void AISettingsModel::removeDeepLKey()
{
    m_translation.deleteDeepLKey();
    m_deepLKeyInput.clear();
    m_deepLSaveStatus = DeepLSaveStatus::idle;
    m_deepLSaveFailure.reset();
    m_deepLTestStatus.reset();
    emit changed();
}

bool AISettingsModel::deepLTestSucceeded() const
{
    return m_deepLTestStatus && m_deepLTestStatus->startsWith(QStringLiteral("✓"));
}

std::optional<QString> AISettingsModel::deepLKeyToTest() const
{
    if (!platform::trimmedKey(m_deepLKeyInput).isEmpty()) {
        return m_deepLKeyInput;
    }
    return m_translation.loadDeepLKey();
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
    if (key.refusal) {
        m_deepLTestStatus = *key.refusal;
        emit changed();
        return;
    }
    m_isTestingDeepL = true;
    m_deepLTestStatus.reset();
    emit changed();

    QPointer<AISettingsModel> self(this);
    runDeepLTest(m_translation, key.key, [self](QString line) {
        if (self) {
            self->finishDeepLTest(std::move(line));
        }
    });
}

void AISettingsModel::finishDeepLTest(QString line)
{
    m_isTestingDeepL = false;
    m_deepLTestStatus = std::move(line);
    emit changed();
}

QString AISettingsModel::howItWorksProviderStep() const
{
    return QStringLiteral("If AI post-processing is ON, text is sent to ") + displayName(currentProvider())
        + QStringLiteral(" for cleanup + translation");
}

}  // namespace quillorna
