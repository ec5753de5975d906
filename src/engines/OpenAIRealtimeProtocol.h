#pragma once

#include "engines/EngineError.h"
#include "engines/StreamingSocket.h"

#include <QByteArray>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

class QDateTime;
class QJsonObject;

namespace platform {
class KeyStore;
}

namespace quillorna {

struct ServiceEndpoints;

enum class OpenAIRealtimeErrorKind { micPermissionDenied, invalidURL, audioFormatError };
QString openAIRealtimeErrorDescription(OpenAIRealtimeErrorKind kind);
// Why an OpenAI Realtime dictation (transcription or translation) could not start.
using OpenAIRealtimeError = EngineError<OpenAIRealtimeErrorKind, openAIRealtimeErrorDescription>;

// What the two OpenAI Realtime engines share on the wire: the key and the route, the audio
// framing, the stop's silence and its clock text.
namespace openAIRealtime {

// The sample rate both services take.
inline constexpr double sampleRate = 24000;

// The user's OpenAI key, the one the language model uses; "" when the keyring answered that
// none is stored, or no keyring runs (the relay serves the session). Throws
// platform::KeyringSilentError when the keyring does not answer in time.
QCoro::Task<QString> loadKey(platform::KeyStore& keys);

// The WebSocket form of a web origin: https becomes wss, http (local test servers) ws.
QUrl webSocketOrigin(const QUrl& webOrigin);

// Where a session connects: the OpenAI host with the key, or, without a key, the relay.
struct Route {
    bool isDirect = false;
    QNetworkRequest request;
    // Names the far end in the reasons shown when it ends the session.
    QString serviceName;
};

// Chooses the route by the key, logs "[Murmelink][<logArea>] route=direct|proxy" and builds
// the request: `directPath` (path and query) on the OpenAI host with "Authorization: Bearer",
// else `relayPath` on the relay with the relay's credential header. Throws
// OpenAIRealtimeError invalidURL when the result is no URL.
Route route(const ServiceEndpoints& endpoints, const QString& key, const QString& directPath, const QString& relayPath,
    const QString& logArea, const QString& directServiceName);

// A JSON object as one text message.
StreamingMessage message(const QJsonObject& object);
// One audio append of the given message type: the samples as standard base64.
StreamingMessage audioAppend(const QString& type, const QByteArray& samples);
// The message of an "error" event from either service, or "Unknown error" when it has none.
QString errorMessage(const QJsonObject& event);
// The base64 text of 0.2 s of silence (9600 zero bytes), which the stops send.
QString silenceBase64();

// Seconds since 1970 as the shortest plain decimal text that reads back as the same double;
// a whole number ends in ".0".
QString secondsSince1970Text(const QDateTime& moment);

}  // namespace openAIRealtime
}  // namespace quillorna
