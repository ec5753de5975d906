#pragma once

#include "pipeline/LLMProvider.h"
#include "platform/Published.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace quillorna {

class AppSettings;
class KeyEntryModel;
class LLMService;
class TranslationService;
struct KeyServices;

// The state of the AI & Language page and what its controls do. It keeps no copy of
// what it edits: the provider and model are read from the language-model service each
// time they are asked for, the translation wait from the settings, and the stored keys are
// the keys' own models, shared with every other row that shows them (Connections, the
// engine page), so a key saved or removed there shows here at once. Showing the page
// writes nothing. Lives on the main thread; tests drive it without a display.
class AISettingsModel : public QObject
{
    Q_OBJECT

public:
    enum class DeepLSaveStatus { idle, saved };

    AISettingsModel(const KeyServices& services, AppSettings& settings, QObject* parent = nullptr);
    ~AISettingsModel() override;

    // --- Provider and model
    LLMProvider currentProvider() const;
    QString currentModel() const;
    // The current provider's models, in order; for Ollama, first the models the service on
    // this machine has installed (marked so), then the usual ones.
    QList<LLMModel> models() const;
    // Asks the Ollama service again which models it has installed; the page does it when
    // Ollama is chosen and each time it is shown.
    void refreshInstalledModels();
    // The row of the current model among models(); nothing when the stored model is
    // not one of them.
    std::optional<int> currentModelRow() const;
    void selectProvider(LLMProvider provider);
    void setModel(const QString& modelId);

    // --- The language-model key
    // False for the local Ollama service, which takes no key.
    bool showsKeySection() const;
    // "<provider> API Key".
    QString keyHeading() const;
    // The start of the provider's keys ("sk-..."); empty for the Ollama services.
    QString keyPlaceholder() const;
    const QString& apiKeyInput() const { return m_apiKeyInput; }
    void setApiKeyInput(const QString& text);
    bool showKey() const { return m_showKey; }
    void toggleShowKey();
    // A key is stored for the current provider (current item, else the older one).
    bool hasStoredKey() const;
    // "Saved": a key is stored and the last save was not refused.
    bool showsKeySaved() const;
    // Saving never deletes: a field that is blank after trimming cannot be saved.
    bool canSaveKey() const;
    // The store's sentence when the last save or removal was refused (the old key stays),
    // else "The keyring does not answer" while it does not.
    std::optional<QString> keySaveFailure() const;
    // Whether "stored securely in your desktop's keyring" is true to say now: not while
    // a save was refused, the keyring does not answer or none is running.
    bool keyStorageIsSure() const;
    void saveAPIKey();
    void removeAPIKey();
    // Reads the keys anew and fills the key fields with what is stored once the keyring
    // answers; a field without a stored key, or one typed into meanwhile, keeps its text.
    // Runs when the page is built.
    void loadStoredKeys();

    // --- Connection test
    bool isTesting() const { return m_isTesting; }
    const std::optional<QString>& testResult() const { return m_testResult; }
    bool testSucceeded() const;
    // Sends a short text through the current provider with its stored key and model.
    void testConnection();

    // --- Translation wait, as slider steps of half a second (6 to 24)
    static constexpr int minimumStopWaitStep = 6;
    static constexpr int maximumStopWaitStep = 24;
    int stopWaitStep() const;
    void setStopWaitStep(int step);
    // "8.0s".
    QString stopWaitText() const;

    // --- DeepL key
    const QString& deepLKeyInput() const { return m_deepLKeyInput; }
    void setDeepLKeyInput(const QString& text);
    bool showDeepLKey() const { return m_showDeepLKey; }
    void toggleShowDeepLKey();
    DeepLSaveStatus deepLSaveStatus() const { return m_deepLSaveStatus; }
    // As keySaveFailure(), for the DeepL key.
    std::optional<QString> deepLSaveFailure() const;
    // As keyStorageIsSure(), for the DeepL key.
    bool deepLKeyStorageIsSure() const;
    // Any stored DeepL key, empty or not.
    bool hasStoredDeepLKey() const;
    bool canSaveDeepLKey() const;
    const std::optional<QString>& deepLTestStatus() const { return m_deepLTestStatus; }
    bool deepLTestSucceeded() const;
    bool isTestingDeepL() const { return m_isTestingDeepL; }
    // Whether "Test" has a key to check: the field's or, when it is blank, the stored one.
    bool canTestDeepLKey() const;
    // Asks DeepL whether it takes the key. The typed key wins over the stored one, so the
    // answer is about the key the user sees; a key that cannot go into a request is
    // refused with the store's sentence before anything is sent.
    void testDeepLKey();
    void saveDeepLKey();
    void removeDeepLKey();

    // --- How It Works
    QString howItWorksProviderStep() const;

signals:
    // Something the page shows may have changed: redraw from the getters.
    void changed();

private:
    void serviceChanged();
    // Holds the model of the current provider's key; none for the local Ollama service.
    void followProvider();
    void deepLKeyChanged();
    void fillKeyFields();
    void finishConnectionTest(LLMProvider provider, QString line);
    std::optional<QString> deepLKeyToTest() const;

    const KeyServices& m_services;
    LLMService& m_llmService;
    TranslationService& m_translation;
    AppSettings& m_settings;
    platform::Subscription m_stopWaitSubscription;
    // The wait as its subscription announced it: observers hear a value before the
    // settings object holds it.
    double m_stopWaitSeconds = 0;

    // What the Ollama service last said it has installed.
    QStringList m_installedOllamaModels;
    bool m_isAskingOllama = false;

    // The provider and model the page last showed.
    LLMProvider m_shownProvider;
    QString m_shownModel;

    std::shared_ptr<KeyEntryModel> m_key;
    QString m_apiKeyInput;
    bool m_showKey = false;
    std::optional<QString> m_keySaveFailure;
    // The fields take the stored keys as they come in, until the user types.
    bool m_fillKeyInput = false;
    bool m_fillDeepLKeyInput = false;
    std::optional<QString> m_testResult;
    bool m_isTesting = false;

    std::shared_ptr<KeyEntryModel> m_deepLKey;
    QString m_deepLKeyInput;
    bool m_showDeepLKey = false;
    DeepLSaveStatus m_deepLSaveStatus = DeepLSaveStatus::idle;
    std::optional<QString> m_deepLSaveFailure;
    std::optional<QString> m_deepLTestStatus;
    bool m_isTestingDeepL = false;
};

}  // namespace quillorna
