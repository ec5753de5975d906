/*
 * Translates text through DeepL and manages the one stored key this needs. Reading, saving and
 * removing go through the key service, whose change signal is narrowed to this account and passed
 * on as deepLKeyChanged. Translating does not fetch the key: the caller passes it in, and its
 * ending picks the host. A transport failure, a status other than 200 or an unusable body gives no
 * value, so the caller has to be ready to go on without a translation.
 */
#include "pipeline/TranslationService.h"

#include "pipeline/ApiKeyAccounts.h"
#include "pipeline/HttpExchange.h"
#include "pipeline/NetworkAccess.h"
#include "platform/Log.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>

#include <chrono>

namespace quillorna {
namespace {

// Becomes a transfer time-out of 60000 milliseconds on each translation request.
constexpr std::chrono::seconds deepLTimeout(60);

// translations[0].text, when every step is there with its type.
std::optional<QString> translatedText(const QByteArray& body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) {
        return std::nullopt;
    }
    // The request sends a single text, so only the first entry is of interest.
    const std::optional<QJsonObject> first = firstOfObjects(document, QStringLiteral("translations"));
    if (!first) {
        return std::nullopt;
    }
    const QJsonValue text = first->value(QStringLiteral("text"));
    if (!text.isString()) {
        return std::nullopt;
    }
    return text.toString();
}

}  // namespace

// The key service and the network manager are held by reference and must outlive this object; the
// endpoints are its own copy.
TranslationService::TranslationService(
    platform::KeyStore& keys, QNetworkAccessManager& network, ServiceEndpoints endpoints)
    : keychainAccount(apiKeys::deepLAccount())
    , m_keys(keys.service())
    , m_network(network)
    , m_endpoints(std::move(endpoints))
{
    // Whoever stored or removed it, and when a reading brings news.
    connect(&m_keys, &platform::KeyService::keyChanged, this, [this](const QString& service, const QString& account) {
        // The signal carries the service and account it concerns, and changes to other keys must
        // not wake the followers of this one.
        if (service == apiKeys::appService() && account == keychainAccount) {
            emit deepLKeyChanged();
        }
    });
}

TranslationService& TranslationService::shared()
{
    static TranslationService service(
        platform::KeyStore::shared(), sharedNetworkAccess(), ServiceEndpoints::standard());
    return service;
}

QCoro::Task<platform::KeyLookup> TranslationService::storedDeepLKey(bool again)
{
    return m_keys.lookup(apiKeys::appService(), keychainAccount, again);
}

QCoro::Task<std::optional<QString>> TranslationService::loadDeepLKey()
{
    // Asked anew: another program may have stored or removed the key since it was last read.
    platform::KeyLookup found = co_await storedDeepLKey(true);
    // The returned value carries only the key, so the log is the one place where a silent keyring
    // is told apart from a key that was not stored.
    if (found.keyringSilent) {
        platform::logLine(QStringLiteral("[Murmelink][DeepL] The keyring did not answer; no DeepL key"));
    }
    co_return std::move(found.key);
}

bool TranslationService::knowsDeepLKey() const
{
    // Answers at once from what the key service has already read. False can therefore mean "not
    // read yet" as well as "no key"; a caller that shows the answer should follow deepLKeyChanged
    // and ask again.
    const std::optional<platform::KeyLookup> known = m_keys.known(apiKeys::appService(), keychainAccount);
    if (!known) {
        // Read for the next time; deepLKeyChanged says when it is in.
        QCoro::connect(
            m_keys.lookup(apiKeys::appService(), keychainAccount), &m_keys, [](const platform::KeyLookup&) {});
        return false;
    }
    return known->key.has_value();
}

void TranslationService::followDeepLKey(QObject* context, std::function<void()> changed) const
{
    // The connection ends when the context is destroyed, so the callback may use the context
    // without checking that it still exists.
    connect(this, &TranslationService::deepLKeyChanged, context, std::move(changed));
}

QCoro::Task<platform::KeySaveResult> TranslationService::saveDeepLKey(QString key)
{
    return m_keys.save(apiKeys::appService(), keychainAccount, key);
}

QCoro::Task<platform::KeySaveResult> TranslationService::deleteDeepLKey()
{
    return m_keys.remove(apiKeys::appService(), keychainAccount);
}

QString TranslationService::deepLLanguageCode(const QString& code)
{
    // Works from the two-letter base, so a region in the input plays no part: "en-GB" is cut to
    // "EN" and becomes "EN-US", while "de" stays "DE".
    const QString base = deepLSourceCode(code);
    if (base == u"EN") {
        return QStringLiteral("EN-US");
    }
    if (base == u"PT") {
        return QStringLiteral("PT-BR");
    }
    if (base == u"ZH") {
        return QStringLiteral("ZH-HANS");
    }
    return base;
}

QString TranslationService::deepLSourceCode(const QString& code)
{
    // "pt-BR" gives "PT". Target codes are built from this result as well, so a change here
    // reaches both.
    return code.left(2).toUpper();
}

QCoro::Task<std::optional<QString>> TranslationService::translateWithDeepL(
    QString text, QString sourceLanguage, QString targetLanguage, QString key)
{
    QUrl url = key.endsWith(u":fx") ? m_endpoints.deepLFree : m_endpoints.deepLPaid;
    // Replaces the path of the endpoint instead of adding to it, so a path configured there has no
    // effect.
    url.setPath(QStringLiteral("/v2/translate"));
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", "DeepL-Auth-Key " + key.toUtf8());
    request.setRawHeader("Content-Type", "application/json");
    request.setTransferTimeout(std::chrono::milliseconds(deepLTimeout).count());

    const QJsonObject body {
        {QStringLiteral("text"), QJsonArray {text}},
        {QStringLiteral("source_lang"), deepLSourceCode(sourceLanguage)},
        {QStringLiteral("target_lang"), deepLLanguageCode(targetLanguage)},
    };

    HttpReply reply;
    // Only a TransportError becomes an empty result here; another exception would pass on to the
    // awaiting caller.
    try {
        reply = co_await postRequest(m_network, request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    } catch (const TransportError& error) {
        platform::logLine(QStringLiteral("[Murmelink][DeepL] Request failed: ") + error.localizedDescription());
        co_return std::nullopt;
    }
    // A reply without a status counts as -1, which fails the test below and is logged as "HTTP
    // -1".
    const int status = reply.status.value_or(-1);
    if (status != 200) {
        platform::logLine(QStringLiteral("[Murmelink][DeepL] HTTP %1").arg(status));
        co_return std::nullopt;
    }
    // The trimmed copy serves only the blank test; a translation that passes is returned with its
    // white space as received.
    std::optional<QString> translated = translatedText(reply.body);
    // A blank translation would replace the dictation with nothing.
    if (translated && translated->trimmed().isEmpty()) {
        co_return std::nullopt;
    }
    co_return translated;
}

QCoro::Task<KeyCheckAnswer> TranslationService::requestDeepLUsage(std::optional<QString> key)
{
    // The host must be known before the check, so the ending is read from the key in its header
    // form. The original is moved into checkKey afterwards and must not be read after that call.
    const QString trimmed = headerKey(key).key;
    QUrl url = trimmed.endsWith(u":fx") ? m_endpoints.deepLFree : m_endpoints.deepLPaid;
    url.setPath(QStringLiteral("/v2/usage"));
    const KeyCheckAnswer answer
        = co_await checkKey(m_network, url, "Authorization", QStringLiteral("DeepL-Auth-Key "), std::move(key));
    co_return answer;
}

}  // namespace quillorna
