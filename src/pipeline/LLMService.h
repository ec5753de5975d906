#pragma once

#include "pipeline/ApiKeyAccounts.h"
#include "pipeline/DictationCollaborators.h"
#include "pipeline/LLMProvider.h"
#include "pipeline/LLMRequest.h"
#include "pipeline/OllamaProbe.h"
#include "pipeline/ServiceEndpoints.h"
#include "platform/KeyService.h"
#include "platform/Published.h"

#include <QObject>

class QNetworkAccessManager;

namespace platform {
class UserDefaults;
}

namespace quillorna {

struct HttpReply;

// Rewrites a finished transcript with the language model the user chose: cleans it,
// translates it when the profile asks, steers it towards the vocabulary and the style
// instruction. Also keeps the provider and model choice and the providers' keys.
// Lives on the main thread.
class LLMService : public QObject, public LanguageModelProcessor
{
    Q_OBJECT

public:
    using Provider = LLMProvider;

    LLMService(platform::UserDefaults& defaults, platform::KeyStore& keys, QNetworkAccessManager& network,
        ServiceEndpoints endpoints, QObject* parent = nullptr);

    // The program's instance: standard defaults, the desktop's keyring, the public services.
    static LLMService& shared();

    // The stored provider; openAI when none or an unknown one is stored.
    Provider currentProvider() const;
    // The stored model, any text; the current provider's default when none is stored.
    QString currentModel() const;
    // Every provider can serve a request: with a stored key, on this machine, or via the relay.
    bool hasUsableKey() const override { return true; }

    // The provider's stored key: the current item, else the older one; nothing, with the
    // keyring's state, when neither holds one. `again` reads them anew from the keyring.
    QCoro::Task<platform::KeyLookup> storedKey(Provider provider, bool again = false) const;
    // Stores the provider's key; once it is stored, the provider's other items (older
    // service, bare account) are removed. When the store refuses, everything stays.
    QCoro::Task<platform::KeySaveResult> saveKey(QString key, QString providerRawValue);
    // Removes the provider's current and older items; the result says when one of them
    // is still stored.
    QCoro::Task<platform::KeySaveResult> deleteKey(QString providerRawValue);
    // The key a request to the provider uses: the current item, else the older one, else "".
    // Throws platform::KeyringSilentError when the keyring does not answer in time.
    QCoro::Task<QString> requestKey(Provider provider) const;

    // Stores the provider and resets the model to the provider's default.
    void setProvider(Provider provider);
    // Stores the model (any identifier) for the current provider.
    void setModel(const QString& modelId);
    // A key that is blank after trimming removes the provider's key. Says changed() once
    // the keyring has answered.
    QCoro::Task<platform::KeySaveResult> setAPIKey(QString key, Provider provider);

    // Sends one chat-completion request and returns the reply trimmed. Throws LLMError,
    // TransportError or JsonReadError, and platform::KeyringSilentError, before anything is
    // sent, when the provider takes a key and the keyring does not answer. Call on the main
    // thread.
    QCoro::Task<QString> process(QString text, QString inputLanguage, QString outputLanguage, QString instruction,
        bool skipTranslation, QList<GlossaryEntry> glossary) override;

    // Checks a key: one short request ("hello") to the provider's own service with the
    // given model and key, never over the relay. Writes no setting and announces nothing,
    // so a dictation meanwhile keeps the user's choice. Returns the model's reply; throws
    // as process() does, and LLMError::unusableKey ("No key configured", or why the key
    // cannot be sent) without any request when a provider that needs a key has none.
    QCoro::Task<QString> testKey(Provider provider, QString model, std::optional<QString> key);

    // Asks the Ollama service on this machine whether it runs and which models it has.
    QCoro::Task<OllamaStatus> probeOllama() const;

    // True while a request of process() is under way.
    bool isProcessing() const { return m_isProcessing.value(); }
    platform::Subscription observeIsProcessing(std::function<void(const bool&)> observer);

signals:
    // The provider, model or a key changed.
    void changed();

private:
    struct Exchange {
        Provider provider;
        QString model;
        QString key;
        LLMRoute route;
        QString systemPrompt;
        QString text;
        QString outputLanguage;
        bool skipTranslation;
    };
    QCoro::Task<QString> send(Exchange exchange);
    QString readReply(const HttpReply& reply) const;

    platform::UserDefaults& m_defaults;
    platform::KeyService& m_keys;
    QNetworkAccessManager& m_network;
    ServiceEndpoints m_endpoints;
    platform::Published<bool> m_isProcessing {false};
};

}  // namespace quillorna
