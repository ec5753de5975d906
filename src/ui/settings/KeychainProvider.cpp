/*
 * Maps one settings entry to the place its key is kept and to the service that reads, stores and
 * tests it. The entry is sorted by two helpers, one for speech engines with their own account and
 * one for language model providers, with DeepL handled by name; what is left needs no key. Account
 * lookup, reading, saving and testing all rely on this sorting, so a new entry has to fit into
 * each of them. Providers are cheap to copy and share the key services through a pointer, which
 * must stay valid as long as any copy or running task.
 */
#include "ui/settings/KeychainProvider.h"

#include "engines/CloudEngineKey.h"
#include "pipeline/ApiKeyAccounts.h"
#include "pipeline/Graphemes.h"
#include "pipeline/KeyCheck.h"
#include "pipeline/LLMService.h"
#include "pipeline/NetworkAccess.h"
#include "pipeline/TranslationService.h"
#include "platform/LocalizedError.h"

namespace quillorna {
namespace {

using Entry = KeychainProvider::Entry;
using TestOutcome = KeychainProvider::TestOutcome;

// A key longer than longKeyLength shows its first four characters and a fixed number of bullets,
// so the mask does not give away its length. A shorter one shows bullets only, since four readable
// characters would be half of it or more.
constexpr qsizetype maskedPrefixLength = 4;
constexpr qsizetype longKeyLength = 8;
constexpr qsizetype maskedTailLength = 12;
constexpr QChar bullet(0x2022);

QString ollamaRunningText(const OllamaStatus& status)
{
    const qsizetype count = status.installedModels.size();
    return QStringLiteral("Running locally, %1 installed %2")
        .arg(count)
        .arg(count == 1 ? QStringLiteral("model") : QStringLiteral("models"));
}

// Both OpenAI entries give the same provider, which is what makes them share one account and one
// stored key. Local Ollama is absent because it has no key, while Ollama Cloud is listed.
std::optional<LLMProvider> languageModelProvider(Entry entry)
{
    switch (entry) {
    case Entry::openAISpeech:
    case Entry::openAIPostProcessing:
        return LLMProvider::openAI;
    case Entry::groq:
        return LLMProvider::groq;
    case Entry::gemini:
        return LLMProvider::gemini;
    case Entry::openRouter:
        return LLMProvider::openRouter;
    case Entry::ollamaCloud:
        return LLMProvider::ollamaCloud;
    default:
        return std::nullopt;
    }
}

std::optional<QString> cloudEngineAccount(Entry entry)
{
    switch (entry) {
    case Entry::deepgram:
        return apiKeys::deepgramAccount();
    case Entry::elevenLabs:
        return apiKeys::elevenLabsAccount();
    default:
        return std::nullopt;
    }
}

// A failure is looked at first, since the status means something only when the vendor answered.
// Only 200 counts as success: a 401 from Deepgram reads "Deepgram returned HTTP 401", and a 204
// would be reported as a failure as well.
TestOutcome outcomeOfCheck(const KeyCheckAnswer& answer, const QString& vendor)
{
    if (answer.failure) {
        return TestOutcome::failure(*answer.failure);
    }
    if (answer.status == 200) {
        return TestOutcome::success(QStringLiteral("Key works"));
    }
    return TestOutcome::failure(QStringLiteral("%1 returned HTTP %2").arg(vendor).arg(answer.status));
}

// The key is taken by value so it lives in the coroutine while the request runs; the service is
// only referenced and must outlive the task. Standard exceptions become failed outcomes here, so
// the caller gets a sentence to show instead of an exception.
QCoro::Task<TestOutcome> testLanguageModelKey(LLMService& service, LLMProvider provider, std::optional<QString> key)
{
    try {
        co_await service.testKey(provider, defaultModel(provider), std::move(key));
        co_return TestOutcome::success(QStringLiteral("Key works"));
    } catch (const platform::LocalizedError& error) {
        co_return TestOutcome::failure(error.localizedDescription());
    } catch (const std::exception& error) {
        co_return TestOutcome::failure(QString::fromLocal8Bit(error.what()));
    }
}

// Entries without a key store nothing, and that is done at once.
QCoro::Task<platform::KeySaveResult> nothingToStore()
{
    co_return platform::KeySaveResult::success();
}

}  // namespace

const KeyServices& KeyServices::shared()
{
    // Built on the first call and kept for the rest of the program, so providers can hold its
    // address.
    static const KeyServices services {platform::KeyStore::shared(), LLMService::shared(), TranslationService::shared(),
        sharedNetworkAccess(), ServiceEndpoints::standard()};
    return services;
}

KeychainProvider::KeychainProvider(Entry entry, const KeyServices& services)
    : m_entry(entry)
    , m_services(&services)
{
}

std::optional<KeychainProvider> KeychainProvider::fromRawValue(const QString& raw, const KeyServices& services)
{
    if (const auto entry = quillorna::fromRawValue<Entry>(raw)) {
        return KeychainProvider(*entry, services);
    }
    // Text that names no entry gives no provider, so callers must check before use.
    return std::nullopt;
}

QString KeychainProvider::rawValue() const
{
    return quillorna::rawValue(m_entry);
}

// KeyEntryModel::of() uses this account to decide which entries share a model, so equal accounts
// mean one shared key state. The two OpenAI entries meet here through their common provider.
QString KeychainProvider::keyAccount() const
{
    if (const auto account = cloudEngineAccount(m_entry)) {
        return *account;
    }
    if (const auto provider = languageModelProvider(m_entry)) {
        return apiKeys::languageModelAccount(quillorna::rawValue(*provider));
    }
    if (m_entry == Entry::deepL) {
        return apiKeys::deepLAccount();
    }
    // Only entries without a key get this far. Their own raw value keeps them apart from each
    // other, though nothing is stored under it.
    return rawValue();
}

QString KeychainProvider::displayName() const
{
    switch (m_entry) {
    case Entry::openAISpeech:
    case Entry::openAIPostProcessing:
        return QStringLiteral("OpenAI");
    case Entry::deepgram:
        return QStringLiteral("Deepgram");
    case Entry::elevenLabs:
        return QStringLiteral("ElevenLabs");
    case Entry::groq:
        return QStringLiteral("Groq");
    case Entry::gemini:
        return QStringLiteral("Gemini");
    case Entry::openRouter:
        return QStringLiteral("OpenRouter");
    case Entry::ollama:
        return QStringLiteral("Ollama");
    case Entry::deepL:
        return QStringLiteral("DeepL");
    case Entry::ollamaCloud:
        return QStringLiteral("Ollama Cloud");
    case Entry::appleTranslate:
        // Linux has no system translation service; the row says so.
        return QStringLiteral("System translation");
    }
    return {};
}

QString KeychainProvider::icon() const
{
    switch (m_entry) {
    case Entry::openAISpeech:
    case Entry::openAIPostProcessing:
        return QStringLiteral("brain");
    case Entry::deepgram:
        return QStringLiteral("waveform");
    case Entry::elevenLabs:
        return QStringLiteral("speaker.wave.2.fill");
    case Entry::groq:
        return QStringLiteral("bolt.fill");
    case Entry::gemini:
        return QStringLiteral("sparkle");
    case Entry::openRouter:
        return QStringLiteral("globe");
    case Entry::ollama:
        return QStringLiteral("desktopcomputer");
    case Entry::deepL:
        return QStringLiteral("character.bubble");
    case Entry::ollamaCloud:
        return QStringLiteral("cloud");
    case Entry::appleTranslate:
        return QStringLiteral("apple.logo");
    }
    return {};
}

// Each vendor's documented key prefix.
QString KeychainProvider::keyHint(Entry entry)
{
    switch (entry) {
    case Entry::openAISpeech:
    case Entry::openAIPostProcessing:
        return QStringLiteral("sk-...");
    case Entry::deepgram:
        return QStringLiteral("Deepgram API key");
    case Entry::elevenLabs:
        return QStringLiteral("ElevenLabs API key");
    case Entry::groq:
        return QStringLiteral("gsk_...");
    case Entry::gemini:
        return QStringLiteral("AIza...");
    case Entry::openRouter:
        return QStringLiteral("sk-or-...");
    case Entry::deepL:
        return QStringLiteral("DeepL API key (ends with :fx for free tier)");
    case Entry::ollama:
    case Entry::appleTranslate:
    case Entry::ollamaCloud:
        // Ollama Cloud takes a key but has no hint, so an empty hint does not mean that no key is
        // needed; needsKey() tells that.
        break;
    }
    return {};
}

bool KeychainProvider::isLanguageModelKey() const
{
    return languageModelProvider(m_entry).has_value();
}

bool KeychainProvider::needsKey() const
{
    return m_entry != Entry::ollama && m_entry != Entry::appleTranslate;
}

QCoro::Task<platform::KeyLookup> KeychainProvider::currentKey(bool again) const
{
    // The coroutine gets a copy of this provider. A member coroutine would keep only the this
    // pointer, which dangles if the provider is destroyed before the keyring answers.
    return readKey(*this, again);
}

QCoro::Task<platform::KeyLookup> KeychainProvider::readKey(KeychainProvider self, bool again)
{
    const KeyServices& services = *self.m_services;
    if (const auto account = cloudEngineAccount(self.m_entry)) {
        // Named: g++ 12 mishandles temporaries in a co_await expression.
        const CloudEngineKey key(services.keys, *account);
        platform::KeyLookup found = co_await key.load(again);
        co_return found;
    }
    if (const auto provider = languageModelProvider(self.m_entry)) {
        platform::KeyLookup found = co_await services.languageModels.storedKey(*provider, again);
        co_return found;
    }
    if (self.m_entry == Entry::deepL) {
        platform::KeyLookup found = co_await services.translation.storedDeepLKey(again);
        co_return found;
    }
    // Entries without a key end with a default lookup, and no service is asked.
    co_return platform::KeyLookup {};
}

// KeyEntryModel filters the key service's change signals with this, so a place left out here would
// leave its rows showing an outdated key. A language model key can sit under either of two
// services and either of two account names, four combinations in all.
bool KeychainProvider::keepsKeyUnder(const QString& service, const QString& account) const
{
    if (const auto provider = languageModelProvider(m_entry)) {
        const QString raw = quillorna::rawValue(*provider);
        return (service == apiKeys::appService() || service == apiKeys::olderLanguageModelService())
            && (account == apiKeys::languageModelAccount(raw) || account == raw);
    }
    // needsKey() has to be asked too, because keyAccount() returns a name even for entries that
    // store nothing.
    return needsKey() && service == apiKeys::appService() && account == keyAccount();
}

std::optional<QString> KeychainProvider::masked(const QString& key)
{
    if (key.isEmpty()) {
        return std::nullopt;
    }
    // Counted in whole visible characters rather than UTF-16 units, so the cut never splits one.
    // Nine characters such as "sk-abcdef" show as "sk-a" and twelve bullets; eight show as eight
    // bullets.
    const qsizetype length = graphemeCount(key);
    if (length > longKeyLength) {
        return firstGraphemes(key, maskedPrefixLength) + QString(maskedTailLength, bullet);
    }
    return QString(length, bullet);
}

QCoro::Task<platform::KeySaveResult> KeychainProvider::saveKey(std::optional<QString> key) const
{
    // No key and a blank key both mean removal. The trimmed text only serves this decision; what
    // is passed on below is the key as given.
    const bool removes = !key || platform::trimmedKey(*key).isEmpty();
    if (const auto account = cloudEngineAccount(m_entry)) {
        return CloudEngineKey(m_services->keys, *account).save(key);
    }
    if (const auto provider = languageModelProvider(m_entry)) {
        // Trims, removes on blank and tells the service's observers in both cases.
        return m_services->languageModels.setAPIKey(removes ? QString() : *key, *provider);
    }
    if (m_entry == Entry::deepL) {
        return removes ? m_services->translation.deleteDeepLKey() : m_services->translation.saveDeepLKey(*key);
    }
    // Reached by entries without a key, for which saving and removing both report success.
    return nothingToStore();
}

QCoro::Task<KeychainProvider::TestOutcome> KeychainProvider::testKey(std::optional<QString> candidateKey) const
{
    // Like currentKey(), this hands the coroutine its own copy, so a test may outlive the provider
    // it was started from.
    return runTest(*this, std::move(candidateKey));
}

QCoro::Task<KeychainProvider::TestOutcome> KeychainProvider::runTest(
    KeychainProvider self, std::optional<QString> candidateKey)
{
    const KeyServices& services = *self.m_services;
    const Entry entry = self.m_entry;
    // Local Ollama has no key to check, so its test asks whether the server runs, and a candidate
    // key is ignored.
    if (entry == Entry::ollama) {
        const OllamaStatus status = co_await services.languageModels.probeOllama();
        if (!status.isRunning) {
            co_return TestOutcome::failure(status.failure);
        }
        co_return TestOutcome::success(ollamaRunningText(status));
    }
    if (entry == Entry::appleTranslate) {
        // The Linux desktop offers no translation of its own.
        co_return TestOutcome::failure(systemTranslationUnavailableText());
    }
    std::optional<QString> key = candidateKey;
    // Only a missing candidate falls back to the stored key; an empty one is tested as it is.
    if (!key) {
        const platform::KeyLookup stored = co_await self.currentKey();
        // Silence is reported as such, because an absent key in this lookup does not mean that
        // none is stored.
        if (stored.keyringSilent) {
            co_return TestOutcome::failure(platform::KeyStore::keyringSilentStatus());
        }
        key = stored.key;
    }
    if (const auto provider = languageModelProvider(entry)) {
        TestOutcome outcome = co_await testLanguageModelKey(services.languageModels, *provider, key);
        co_return outcome;
    }
    if (entry == Entry::deepL) {
        const KeyCheckAnswer answer = co_await services.translation.requestDeepLUsage(key);
        co_return outcomeOfCheck(answer, QStringLiteral("DeepL"));
    }
    // Only Deepgram and ElevenLabs remain, so one flag picks address, header and name. An entry
    // added without a branch above would be tested as ElevenLabs.
    const bool deepgram = entry == Entry::deepgram;
    QUrl url = deepgram ? services.endpoints.deepgramRest : services.endpoints.elevenLabsRest;
    // Works on a copy of the endpoint. The path is replaced as a whole, while scheme, host and
    // port stay as configured.
    url.setPath(deepgram ? QStringLiteral("/v1/projects") : QStringLiteral("/v1/user"));
    const QByteArray header = deepgram ? QByteArrayLiteral("Authorization") : QByteArrayLiteral("xi-api-key");
    // Deepgram expects the word Token before the key in its Authorization header; ElevenLabs takes
    // the bare key in a header of its own.
    const QString valuePrefix = deepgram ? QStringLiteral("Token ") : QString();
    const KeyCheckAnswer answer = co_await checkKey(services.network, url, header, valuePrefix, key);
    co_return outcomeOfCheck(answer, deepgram ? QStringLiteral("Deepgram") : QStringLiteral("ElevenLabs"));
}

QCoro::Task<OllamaStatus> KeychainProvider::probeOllama() const
{
    // Does not look at the entry, so any provider can ask for the local server's status.
    return m_services->languageModels.probeOllama();
}

QString KeychainProvider::systemTranslationUnavailableText()
{
    // runTest() gives this same sentence as the failure of the system translation entry, without
    // sending a request.
    return QStringLiteral("Not available on Linux");
}

QString KeychainProvider::storageNote()
{
    return QStringLiteral("Your API key is stored securely in your desktop's keyring (Secret Service).");
}

}  // namespace quillorna
