/*
 * Provides stateless helpers for talking to the Realtime service: loading the key, choosing the
 * route, building JSON messages and formatting text for logs. The key is loaded first and then
 * passed to route(), where an empty one selects the relay. The route carries both the finished
 * request and the name to use for the service.
 */
#include "engines/OpenAIRealtimeProtocol.h"

#include "pipeline/LanguageModelKey.h"
#include "pipeline/ServiceEndpoints.h"
#include "platform/Log.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

#include <charconv>

namespace quillorna {

QString openAIRealtimeErrorDescription(OpenAIRealtimeErrorKind kind)
{
    using Kind = OpenAIRealtimeErrorKind;
    switch (kind) {
    case Kind::micPermissionDenied:
        return QStringLiteral("Microphone access denied.");
    case Kind::invalidURL:
        return QStringLiteral("Invalid Realtime API URL.");
    case Kind::audioFormatError:
        return QStringLiteral("Could not configure audio format for 24kHz PCM16.");
    }
    return {};
}

namespace openAIRealtime {
namespace {

// 4800 samples of 2 bytes each, which is 0.2 s at 24 kHz.
constexpr int silenceBytes = 9600;

}  // namespace

QCoro::Task<QString> loadKey(platform::KeyStore& keys)
{
    return languageModelRequestKey(keys.service(), LLMProvider::openAI);
}

// Swaps only the scheme: https becomes wss and http becomes ws, while any other scheme passes
// through as it is.
QUrl webSocketOrigin(const QUrl& webOrigin)
{
    QUrl origin = webOrigin;
    if (origin.scheme() == u"https") {
        origin.setScheme(QStringLiteral("wss"));
    } else if (origin.scheme() == u"http") {
        origin.setScheme(QStringLiteral("ws"));
    }
    return origin;
}

Route route(const ServiceEndpoints& endpoints, const QString& key, const QString& directPath, const QString& relayPath,
    const QString& logArea, const QString& directServiceName)
{
    Route chosen;
    chosen.isDirect = !key.isEmpty();
    platform::logLine(QStringLiteral("[Murmelink][") + logArea + QStringLiteral("] route=")
        + (chosen.isDirect ? QStringLiteral("direct") : QStringLiteral("proxy")));
    const QUrl origin = webSocketOrigin(chosen.isDirect ? endpoints.openAI : endpoints.relay);
    // The paths bring their own leading slash, so the origin's trailing one is stripped; otherwise
    // the two would join as "//v1".
    const QUrl url(
        origin.toString(QUrl::FullyEncoded | QUrl::StripTrailingSlash) + (chosen.isDirect ? directPath : relayPath),
        QUrl::StrictMode);
    // A URL can be valid and still have no host, as a relative one does, so the host is checked
    // separately.
    if (!url.isValid() || url.host().isEmpty()) {
        throw OpenAIRealtimeError(OpenAIRealtimeError::Kind::invalidURL);
    }
    chosen.request = QNetworkRequest(url);
    // The user's key goes only to the direct service; the relay gets its own credential instead.
    if (chosen.isDirect) {
        chosen.request.setRawHeader("Authorization", QByteArrayLiteral("Bearer ") + key.toUtf8());
        chosen.serviceName = directServiceName;
    } else {
        chosen.request.setRawHeader(endpoints.relayCredentialHeader, endpoints.relayCredentialValue);
        chosen.serviceName = QStringLiteral("No OpenAI key is stored, and the relay service");
    }
    return chosen;
}

StreamingMessage message(const QJsonObject& object)
{
    return StreamingMessage::text(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

StreamingMessage audioAppend(const QString& type, const QByteArray& samples)
{
    return message(
        {{QStringLiteral("type"), type}, {QStringLiteral("audio"), QString::fromLatin1(samples.toBase64())}});
}

QString errorMessage(const QJsonObject& event)
{
    // A missing or mistyped error object reads as an empty one, so it too ends in the fallback
    // text.
    const QJsonValue message = event.value(QLatin1StringView("error")).toObject().value(QLatin1StringView("message"));
    return message.isString() ? message.toString() : QStringLiteral("Unknown error");
}

QString silenceBase64()
{
    return QString::fromLatin1(QByteArray(silenceBytes, '\0').toBase64());
}

// Writes plain decimals without an exponent: 1500 ms gives "1.5", while 2000 ms first gives "2"
// and then gains ".0".
QString secondsSince1970Text(const QDateTime& moment)
{
    const double seconds = double(moment.toMSecsSinceEpoch()) / 1000.0;
    char text[64];
    const auto written = std::to_chars(std::begin(text), std::end(text), seconds, std::chars_format::fixed);
    QString result = QString::fromLatin1(text, written.ptr - text);
    if (!result.contains(QLatin1Char('.'))) {
        result += QStringLiteral(".0");
    }
    return result;
}

}  // namespace openAIRealtime
}  // namespace quillorna
