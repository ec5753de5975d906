#pragma once

#include "pipeline/OllamaProbe.h"
#include "pipeline/ServiceEndpoints.h"
#include "platform/KeyStore.h"
#include "settings/RawValueEnum.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class QNetworkAccessManager;

namespace quillorna {

class LLMService;
class TranslationService;

// What the key registry reads, stores and tests keys with.
struct KeyServices {
    platform::KeyStore& keys;
    LLMService& languageModels;
    TranslationService& translation;
    QNetworkAccessManager& network;
    ServiceEndpoints endpoints;

    // The program's own: the desktop's keyring, the shared services, the public hosts.
    static const KeyServices& shared();
};

// The credential entries of the Connections page: for each, the service it names, where
// its key lives, and how the key is shown masked and tested. It keeps nothing: every call
// reads or writes the key store at that moment, through the same services the dictation
// uses, so a key saved here is the key they use.
class KeychainProvider
{
public:
    enum class Entry {
        openAISpeech,
        deepgram,
        elevenLabs,
        openAIPostProcessing,
        groq,
        gemini,
        openRouter,
        ollama,
        deepL,
        appleTranslate,
        // Not a row of the Connections page: the AI & Language page's key for Ollama Cloud.
        ollamaCloud,
    };

    // The outcome of a key test, with the message to show.
    struct TestOutcome {
        enum class Kind { success, failure };
        Kind kind;
        QString message;

        static TestOutcome success(QString message) { return {Kind::success, std::move(message)}; }
        static TestOutcome failure(QString message) { return {Kind::failure, std::move(message)}; }
        bool isSuccess() const { return kind == Kind::success; }
        friend bool operator==(const TestOutcome&, const TestOutcome&) = default;
    };

    KeychainProvider(Entry entry, const KeyServices& services = KeyServices::shared());
    // Nothing for a string that is not one of the entries' raw values (the case names).
    static std::optional<KeychainProvider> fromRawValue(
        const QString& raw, const KeyServices& services = KeyServices::shared());

    Entry entry() const { return m_entry; }
    const KeyServices& services() const { return *m_services; }
    QString rawValue() const;
    // The keyring account the entry's key lives under; entries that share a key share it.
    QString keyAccount() const;
    QString displayName() const;
    // The symbol name of the entry's icon.
    QString icon() const;
    // The caption and placeholder of the key editor.
    QString keyHint() const { return keyHint(m_entry); }
    static QString keyHint(Entry entry);
    // Ollama and the system translation need no key.
    bool needsKey() const;
    // The key is a language model's, kept by the language-model service.
    bool isLanguageModelKey() const;

    // The stored key exactly as stored (an empty one included), or nothing, with whether
    // the keyring answered: read anew from the keyring, or with `again` false the key
    // service's last answer.
    QCoro::Task<platform::KeyLookup> currentKey(bool again = true) const;
    // Whether the item of the keyring under the service and account holds this entry's key
    // (or an older form of it).
    bool keepsKeyUnder(const QString& service, const QString& account) const;
    // The stored key for display: more than 8 characters show their first 4 and 12
    // bullets, shorter ones one bullet per character. Nothing for an empty key.
    static std::optional<QString> masked(const QString& key);
    // Stores the key (trimmed); nothing or a blank key removes it. A key the store
    // refuses leaves the old key in place, and the result says why; so does a removal the
    // keyring did not make.
    QCoro::Task<platform::KeySaveResult> saveKey(std::optional<QString> key) const;
    // Tests the stored key, or the candidate when one is given (which is not stored),
    // against the entry's service; for Ollama, whether the service on this machine answers.
    // Never throws.
    QCoro::Task<TestOutcome> testKey(std::optional<QString> candidateKey = std::nullopt) const;

    // Asks the Ollama service on this machine whether it runs; what the Ollama row shows.
    QCoro::Task<OllamaStatus> probeOllama() const;

    friend bool operator==(const KeychainProvider& a, const KeychainProvider& b) { return a.m_entry == b.m_entry; }

    // What the system translation entry shows and its test reports on this desktop,
    // which has no on-device translation.
    static QString systemTranslationUnavailableText();
    // Where a key typed into a key field is kept, for the note under the field.
    static QString storageNote();

private:
    static QCoro::Task<TestOutcome> runTest(KeychainProvider self, std::optional<QString> candidateKey);
    static QCoro::Task<platform::KeyLookup> readKey(KeychainProvider self, bool again);

    Entry m_entry;
    const KeyServices* m_services;
};

template <> struct RawValueCases<KeychainProvider::Entry> {
    using Entry = KeychainProvider::Entry;
    static constexpr bool hasJsonForm = false;
    static constexpr std::array table {
        std::pair {Entry::openAISpeech, std::string_view("openAISpeech")},
        std::pair {Entry::deepgram, std::string_view("deepgram")},
        std::pair {Entry::elevenLabs, std::string_view("elevenLabs")},
        std::pair {Entry::openAIPostProcessing, std::string_view("openAIPostProcessing")},
        std::pair {Entry::groq, std::string_view("groq")},
        std::pair {Entry::gemini, std::string_view("gemini")},
        std::pair {Entry::openRouter, std::string_view("openRouter")},
        std::pair {Entry::ollama, std::string_view("ollama")},
        std::pair {Entry::deepL, std::string_view("deepL")},
        std::pair {Entry::appleTranslate, std::string_view("appleTranslate")},
        std::pair {Entry::ollamaCloud, std::string_view("ollamaCloud")},
    };
};

}  // namespace quillorna
