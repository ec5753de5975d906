/*
 * Sends text to a chat-completion service and hands back the trimmed reply, and keeps the
 * provider, model and key choices behind it. process() and testKey() each fill an Exchange, the
 * first from the stored settings and the keyring, the second from its arguments; send() turns it
 * into an HTTP request and readReply() turns the answer into text or an exception. Provider and
 * model live in the user defaults and are read afresh on each use, while keys stay in the key
 * service. The coroutines suspend while keyring or network answer, so what they need afterwards
 * must be in their own frame or outlive them.
 */
#include "pipeline/LLMService.h"

#include "pipeline/HttpExchange.h"
#include "pipeline/KeyCheck.h"
#include "pipeline/LLMError.h"
#include "pipeline/LLMPrompt.h"
#include "pipeline/LLMRequest.h"
#include "pipeline/LanguageLists.h"
#include "pipeline/LanguageModelKey.h"
#include "pipeline/NetworkAccess.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/UserDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QPointer>
#include <QScopeGuard>
#include <QStringDecoder>

#include <array>
#include <chrono>
#include <utility>

namespace quillorna {
namespace {

const QString providerKey = QStringLiteral("llmProvider");
const QString modelKey = QStringLiteral("llmModel");
constexpr std::chrono::seconds requestTimeout(30);

// Makes the text for an error message. The decoder knows of invalid UTF-8 only once it has
// converted the bytes, so hasError() is asked after the conversion; a body that is not UTF-8
// becomes "unknown" instead of garbled text.
QString bodyText(const QByteArray& body)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(body);
    return decoder.hasError() ? QStringLiteral("unknown") : text;
}

// choices[0].message.content, when every step is there with its type.
std::optional<QString> replyContent(const QJsonDocument& document)
{
    const std::optional<QJsonObject> first = firstOfObjects(document, QStringLiteral("choices"));
    if (!first) {
        return std::nullopt;
    }
    // A missing member reads as an undefined value, so the type tests here also cover absence. A
    // reply with "content": null, for instance, yields nothing, and readReply() reports it as a
    // parse error.
    const QJsonValue message = first->value(QStringLiteral("message"));
    if (!message.isObject()) {
        return std::nullopt;
    }
    const QJsonValue content = message.toObject().value(QStringLiteral("content"));
    if (!content.isString()) {
        return std::nullopt;
    }
    return content.toString();
}

// The service may go while the keyring answers: these take only the key service, which
// resumes them and is there whenever they go on.
QCoro::Task<platform::KeySaveResult> saveLanguageModelKey(
    platform::KeyService& keys, QString key, QString providerRawValue)
{
    const QString currentAccount = apiKeys::languageModelAccount(providerRawValue);
    const platform::KeySaveResult result = co_await keys.save(apiKeys::appService(), currentAccount, key);
    if (!result.saved) {
        co_return result;
    }
    // Only once the new key is safe: an older item would otherwise still be found. One
    // that stays is found after the new key, so it is logged and nothing more.
    // A named array: the coroutine frame keeps it over the waits, as it would not keep the
    // array behind a braced list.
    const std::array<std::pair<QString, QString>, 3> olderItems {
        std::pair {apiKeys::olderLanguageModelService(), currentAccount},
        std::pair {apiKeys::appService(), providerRawValue},
        std::pair {apiKeys::olderLanguageModelService(), providerRawValue},
    };
    // A failed removal does not stop the loop, and the caller still gets the result of the save:
    // the new key is stored whatever happens to the older items.
    for (const auto& item : olderItems) {
        const platform::KeySaveResult removed = co_await keys.remove(item.first, item.second);
        if (!removed.saved) {
            platform::logLine(QStringLiteral("[Quillorna] Keyring: an older key stayed: ") + removed.failureMessage);
        }
    }
    co_return result;
}

QCoro::Task<platform::KeySaveResult> deleteLanguageModelKey(platform::KeyService& keys, QString providerRawValue)
{
    platform::KeySaveResult result = platform::KeySaveResult::success();
    // Named arrays: the coroutine frame keeps them over the waits.
    const std::array<QString, 2> accounts {apiKeys::languageModelAccount(providerRawValue), providerRawValue};
    const std::array<QString, 2> services {apiKeys::appService(), apiKeys::olderLanguageModelService()};
    // Tries all four pairs of account and service even after a failure, so one stubborn item does
    // not shield the others. The first failure is the one reported; with none, the initial success
    // stands.
    for (const QString& account : accounts) {
        for (const QString& service : services) {
            const platform::KeySaveResult removed = co_await keys.remove(service, account);
            if (!removed.saved && result.saved) {
                result = removed;
            }
        }
    }
    co_return result;
}

}  // namespace

// Defaults, key service and network access are held by reference and must outlive the service; the
// endpoints are its own copy.
LLMService::LLMService(platform::UserDefaults& defaults, platform::KeyStore& keys, QNetworkAccessManager& network,
    ServiceEndpoints endpoints, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_keys(keys.service())
    , m_network(network)
    , m_endpoints(std::move(endpoints))
{
}

LLMService& LLMService::shared()
{
    // Never deleted: a request may still be under way while the process ends.
    static LLMService* const instance = new LLMService(platform::UserDefaults::standard(), platform::KeyStore::shared(),
        sharedNetworkAccess(), ServiceEndpoints::standard());
    return *instance;
}

LLMProvider LLMService::currentProvider() const
{
    const auto stored = m_defaults.string(providerKey);
    return stored ? fromRawValue<LLMProvider>(*stored).value_or(Provider::openAI) : Provider::openAI;
}

QString LLMService::currentModel() const
{
    // The stored model is taken as it is, without a check against the provider's catalogue, so
    // identifiers the catalogue lacks work too.
    return m_defaults.string(modelKey).value_or(defaultModel(currentProvider()));
}

QCoro::Task<platform::KeyLookup> LLMService::storedKey(Provider provider, bool again) const
{
    return languageModelKey(m_keys, provider, again);
}

QCoro::Task<platform::KeySaveResult> LLMService::saveKey(QString key, QString providerRawValue)
{
    return saveLanguageModelKey(m_keys, std::move(key), std::move(providerRawValue));
}

QCoro::Task<platform::KeySaveResult> LLMService::deleteKey(QString providerRawValue)
{
    return deleteLanguageModelKey(m_keys, std::move(providerRawValue));
}

QCoro::Task<QString> LLMService::requestKey(Provider provider) const
{
    return languageModelRequestKey(m_keys, provider);
}

void LLMService::setProvider(Provider provider)
{
    // Both values are written before the one signal, so a listener that reads them back finds the
    // new provider with its own default model, not with the model of the previous provider.
    m_defaults.setString(providerKey, rawValue(provider));
    m_defaults.setString(modelKey, defaultModel(provider));
    emit changed();
}

void LLMService::setModel(const QString& modelId)
{
    m_defaults.setString(modelKey, modelId);
    emit changed();
}

QCoro::Task<platform::KeySaveResult> LLMService::setAPIKey(QString key, Provider provider)
{
    const QString trimmed = platform::trimmedKey(key);
    const QPointer<LLMService> self(this);
    // Named: g++ 12 mishandles temporaries in a co_await expression.
    QCoro::Task<platform::KeySaveResult> writing
        = trimmed.isEmpty() ? deleteKey(rawValue(provider)) : saveKey(trimmed, rawValue(provider));
    const platform::KeySaveResult result = co_await std::move(writing);
    // The service may have been destroyed during the wait, so no member is touched without this
    // test. The signal is sent after a failed write too, and the caller learns of the failure from
    // the result.
    if (self) {
        emit changed();
    }
    co_return result;
}

platform::Subscription LLMService::observeIsProcessing(std::function<void(const bool&)> observer)
{
    return m_isProcessing.subscribe(std::move(observer));
}

QCoro::Task<QString> LLMService::process(QString text, QString inputLanguage, QString outputLanguage,
    QString instruction, bool skipTranslation, QList<GlossaryEntry> glossary)
{
    const Provider provider = currentProvider();
    // Raised before the first wait, so the time spent on the keyring counts as processing. The
    // guard below lives in the coroutine frame: it runs when the coroutine ends, by reply or
    // exception, and not when it merely suspends.
    m_isProcessing.assign(true);
    // Observers may see the flag drop just after the call has returned or thrown.
    const auto clearProcessing
        = qScopeGuard([this] { platform::postToMain(this, [this] { m_isProcessing.assign(false); }); });
    // Ollama on this machine takes no key, so a keyring that does not answer cannot hold it up.
    QString key;
    if (provider != Provider::ollama) {
        key = co_await requestKey(provider);
    }
    // An empty key decides the road here: groq without a key goes over the relay, groq with one
    // goes direct, and ollama goes direct although its key is left empty above.
    const LLMRoute route = routeFor(provider, key);

    Exchange exchange {provider, currentModel(), key, route,
        systemPrompt({inputLanguage, outputLanguage, instruction, skipTranslation, glossary}), text, outputLanguage,
        skipTranslation};
    QString reply = co_await send(std::move(exchange));
    co_return reply;
}

QCoro::Task<QString> LLMService::testKey(Provider provider, QString model, std::optional<QString> key)
{
    QString usableKey;
    // A key that is missing or cannot be sent ends the test here, before a request is built. The
    // local Ollama service skips the check because send() gives it no Authorization header.
    if (provider != Provider::ollama) {
        const HeaderKey checked = headerKey(key);
        if (checked.refusal) {
            throw LLMError::unusableKey(*checked.refusal);
        }
        usableKey = checked.key;
    }
    const QString english = QStringLiteral("en");
    // The route is fixed instead of asked from routeFor(), as an answer from the relay would say
    // nothing about the key. m_isProcessing is left alone, so observers do not take a test for a
    // dictation.
    Exchange exchange {provider, model, usableKey, LLMRoute::direct,
        systemPrompt({QStringLiteral("auto"), english, QString(), false, {}}), QStringLiteral("hello"), english, false};
    QString reply = co_await send(std::move(exchange));
    co_return reply;
}

// Takes the exchange by value: the coroutine frame then owns its strings over the network wait,
// whatever becomes of the caller's copy.
QCoro::Task<QString> LLMService::send(Exchange exchange)
{
    const Provider provider = exchange.provider;
    const QJsonObject body
        = requestBody(provider, exchange.model, exchange.systemPrompt, userMessage(exchange.text), exchange.route);

    QNetworkRequest request;
    // The relay gets its own credential header and not a provider key. In both branches the URL is
    // a copy, so setting the path leaves m_endpoints unchanged for the next request.
    if (exchange.route == LLMRoute::relay) {
        QUrl url = m_endpoints.relay;
        url.setPath(QStringLiteral("/api/ai"));
        request.setUrl(url);
        request.setRawHeader(m_endpoints.relayCredentialHeader, m_endpoints.relayCredentialValue);
    } else {
        QUrl url = origin(provider, m_endpoints);
        url.setPath(chatCompletionPath(provider));
        request.setUrl(url);
        if (provider != Provider::ollama) {
            request.setRawHeader("Authorization", "Bearer " + exchange.key.toUtf8());
        }
    }
    request.setRawHeader("Content-Type", "application/json");
    // The request takes milliseconds, so 30 s becomes 30000. Qt counts the time without any
    // transfer, so a reply that keeps arriving may take longer in all.
    request.setTransferTimeout(std::chrono::milliseconds(requestTimeout).count());

    const bool viaRelay = exchange.route == LLMRoute::relay;
    // Names the model that will really answer, which on the relay is not the chosen one. Key,
    // prompt and dictated text are left out of the log.
    platform::logLine(QStringLiteral("[Quillorna] LLM cleanup: route=%1, provider=%2, model=%3, outputLang=%4, "
                                     "skipTranslation=%5")
                          .arg(viaRelay ? QStringLiteral("proxy") : QStringLiteral("direct"), displayName(provider),
                              viaRelay ? QString::fromLatin1(relayModel) : exchange.model,
                              writtenLanguageName(exchange.outputLanguage),
                              exchange.skipTranslation ? QStringLiteral("true") : QStringLiteral("false")));

    HttpReply reply;
    try {
        reply = co_await postRequest(m_network, request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    } catch (const TransportError& error) {
        // On the direct route the transport error already tells the whole story and passes on
        // unchanged.
        if (!viaRelay) {
            throw;
        }
        // The relay is only the road of a missing key: both are said, as the realtime
        // engine says them.
        throw TransportError(QStringLiteral("No %1 key is stored, and the relay service could not be reached (%2)")
                                 .arg(displayName(provider), error.localizedDescription()));
    }
    co_return readReply(reply);
}

QString LLMService::readReply(const HttpReply& reply) const
{
    if (!reply.status) {
        throw LLMError::networkError(QStringLiteral("Invalid response"));
    }
    // The status is judged before the body is read as JSON, so an error page in another format
    // still surfaces as an API error with its code and text, such as 429, and not as a parse
    // error. Any code but 200 counts as an error, 201 included.
    if (*reply.status != 200) {
        throw LLMError::apiError(*reply.status, bodyText(reply.body));
    }
    const auto content = replyContent(readJson(reply.body));
    if (!content) {
        throw LLMError::parseError();
    }
    const QString trimmed = content->trimmed();
    // Tested after trimming, so a reply of blanks and line breaks counts as empty and callers do
    // not receive blank text in place of a transcript.
    if (trimmed.isEmpty()) {
        throw LLMError::emptyReply();
    }
    return trimmed;
}

QCoro::Task<OllamaStatus> LLMService::probeOllama() const
{
    // The namespace is spelled out because the member of the same name hides the free function
    // inside the class.
    return quillorna::probeOllama(m_network, m_endpoints.ollama);
}

}  // namespace quillorna
