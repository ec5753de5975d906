/*
 * Tries a key against a service with one GET and reports the outcome as a value. headerKey decides
 * first whether the key can be sent; a refusal ends the check before a request is built. Otherwise
 * the answer's status or the text of a TransportError goes into the KeyCheckAnswer.
 */
#include "pipeline/KeyCheck.h"

#include "pipeline/HttpExchange.h"
#include "platform/KeyStore.h"

#include <QNetworkRequest>

#include <chrono>

namespace quillorna {
namespace {

constexpr std::chrono::seconds checkTimeout(60);

}  // namespace

QString noKeyConfiguredMessage()
{
    return QStringLiteral("No key configured");
}

HeaderKey headerKey(const std::optional<QString>& key)
{
    const QString trimmed = key ? platform::trimmedKey(*key) : QString();
    if (trimmed.isEmpty()) {
        return {QString(), noKeyConfiguredMessage()};
    }
    if (auto refusal = platform::keyRefusal(trimmed)) {
        return {QString(), std::move(refusal)};
    }
    return {trimmed, std::nullopt};
}

QCoro::Task<KeyCheckAnswer> checkKey(
    QNetworkAccessManager& network, QUrl url, QByteArray headerName, QString valuePrefix, std::optional<QString> key)
{
    const HeaderKey usable = headerKey(key);
    if (usable.refusal) {
        co_return KeyCheckAnswer {-1, usable.refusal};
    }
    QNetworkRequest request(url);
    request.setRawHeader(headerName, (valuePrefix + usable.key).toUtf8());
    // Qt counts this in milliseconds without progress, here 60000. On expiry it aborts the reply,
    // which arrives below as a TransportError.
    request.setTransferTimeout(std::chrono::milliseconds(checkTimeout).count());
    try {
        const HttpReply reply = co_await getRequest(network, request);
        // A rejected key is still an answer: a 401 gives status 401 and no failure, so callers
        // must look at the status.
        co_return KeyCheckAnswer {reply.status.value_or(-1), std::nullopt};
    } catch (const TransportError& error) {
        co_return KeyCheckAnswer {-1, error.localizedDescription()};
    }
}

}  // namespace quillorna
