#include "engines/DeepgramEngine.h"

#include "engines/CloudEngineKey.h"
#include "engines/LanguageHint.h"
#include "pipeline/ApiKeyAccounts.h"
#include "settings/AppSettings.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QPointer>

#include <utility>

namespace quillorna {
namespace {

CloudStreamingSession::Parameters deepgramSessionParameters()
{
    return {DeepgramEngine::tag, QStringLiteral("Deepgram"), QStringLiteral("com.murmelink.deepgram-audio"),
        QStringLiteral("[Quillorna][deepgram] "), 16000, DeepgramEngine::tapBufferFrames};
}

// A JSON field that must be true to count; missing or of another type is false.
bool isTrue(const QJsonObject& object, QLatin1StringView name)
{
    const QJsonValue value = object.value(name);
    return value.isBool() && value.toBool();
}

}  // namespace

QString deepgramErrorDescription(DeepgramErrorKind kind)
{
    using Kind = DeepgramErrorKind;
    switch (kind) {
    case Kind::noAPIKey:
        return QStringLiteral("No Deepgram API key configured. Add one in Settings → Connections.");
    case Kind::micPermissionDenied:
        return QStringLiteral("Microphone access denied.");
    case Kind::invalidURL:
        return QStringLiteral("Invalid Deepgram WebSocket URL.");
    case Kind::audioFormatError:
        return QStringLiteral("Could not configure audio format for 16kHz PCM16.");
    }
    return {};
}

DeepgramEngine::DeepgramEngine(AudioCaptureService& capture, AppSettings& settings, platform::KeyStore& keys,
    platform::Clock& clock, ServiceEndpoints endpoints, QObject* parent)
    : QObject(parent)
    , CloudStreamingEngine(
          {capture, settings, keys, clock, std::move(endpoints)}, deepgramSessionParameters(),
          // The service takes the samples as they are, one binary frame per tap buffer.
          [](const QByteArray& samples) { return StreamingMessage::binary(samples); },
          [this](const QJsonObject& message, const QString& type) { handleMessage(message, type); })
{
}

DeepgramEngine::~DeepgramEngine() = default;

std::unique_ptr<DeepgramEngine> DeepgramEngine::create()
{
    return CloudStreamingSession::makeEngine<DeepgramEngine>();
}

QCoro::Task<std::optional<QString>> DeepgramEngine::loadAPIKey(platform::KeyStore& keys)
{
    return CloudEngineKey(keys, apiKeys::deepgramAccount()).storedKey();
}

QCoro::Task<platform::KeySaveResult> DeepgramEngine::saveAPIKey(
    const std::optional<QString>& key, platform::KeyStore& keys)
{
    return CloudEngineKey(keys, apiKeys::deepgramAccount()).save(key);
}

QString DeepgramEngine::languageParameter(const std::optional<QString>& hint, DeepgramModel model)
{
    if (const auto code = languageCodeFromHint(hint)) {
        return *code;
    }
    return model == DeepgramModel::nova2 ? QStringLiteral("en") : QStringLiteral("multi");
}

QUrl DeepgramEngine::listenURL(const QUrl& endpoint, DeepgramModel model, const std::optional<QString>& hint)
{
    // The language is the only part that comes from outside; escaped, so that no hint can
    // add a query item of its own.
    const QString text = endpoint.toString(QUrl::FullyEncoded | QUrl::StripTrailingSlash)
        + QStringLiteral("/v1/listen?model=") + rawValue(model) + QStringLiteral("&language=")
        + QString::fromLatin1(QUrl::toPercentEncoding(languageParameter(hint, model)))
        + QStringLiteral("&punctuate=true&interim_results=true&utterance_end_ms=1200&vad_events=true"
                         "&encoding=linear16&sample_rate=16000&channels=1");
    return QUrl(text, QUrl::StrictMode);
}

QCoro::Task<> DeepgramEngine::startTranscription(QLocale, TranscriptionResultHandler onResult)
{
    // Named: g++ 12 mishandles temporaries in a co_await expression.
    const CloudEngineKey storedKey(m_session.keys(), apiKeys::deepgramAccount());
    QCoro::Task<> opening = m_session.open(
        std::move(onResult), [this] { cleanup(); }, storedKey.loadForDictation(),
        [this](const QString& key) {
            if (key.isEmpty()) {
                throw DeepgramError(DeepgramError::Kind::noAPIKey);
            }
            connect(key);
        });
    co_await std::move(opening);
}

void DeepgramEngine::connect(const QString& key)
{
    const QUrl url = listenURL(
        m_session.endpoints().deepgramStreaming, m_session.settings().selectedDeepgramModel(), inputLanguageHint);
    if (!url.isValid()) {
        throw DeepgramError(DeepgramError::Kind::invalidURL);
    }
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", QByteArrayLiteral("Token ") + key.toUtf8());
    m_session.connect(request);
}

void DeepgramEngine::handleMessage(const QJsonObject& message, const QString& type)
{
    if (type == u"Results") {
        handleResults(message);
    } else if (type == u"UtteranceEnd") {
        if (!m_session.isCapturing()) {
            m_session.markCompletion();
        }
    }
}

void DeepgramEngine::handleResults(const QJsonObject& message)
{
    const QJsonValue channel = message.value(QLatin1StringView("channel"));
    const QJsonValue alternatives = channel.toObject().value(QLatin1StringView("alternatives"));
    if (!channel.isObject() || !alternatives.isArray() || alternatives.toArray().isEmpty()) {
        return;
    }
    const QJsonValue first = alternatives.toArray().first();
    const QJsonValue transcript = first.toObject().value(QLatin1StringView("transcript"));
    if (!first.isObject() || !transcript.isString()) {
        return;
    }
    const QString segment = transcript.toString().trimmed();
    if (segment.isEmpty()) {
        return;
    }
    // The service finalizes an utterance in segments ("is_final") and marks only the last
    // one with "speech_final"; every finalized segment belongs to the text.
    const bool isSpeechFinal = isTrue(message, QLatin1StringView("speech_final"));
    if (isSpeechFinal || isTrue(message, QLatin1StringView("is_final"))) {
        m_text.appendFinal(segment);
        m_lastInterim.clear();
        m_session.postResult(m_text.finalText(), true);
        if (isSpeechFinal && !m_session.isCapturing()) {
            m_session.markCompletion();
        }
    } else {
        m_lastInterim = segment;
        m_session.postResult(m_text.withPartial(segment), false);
    }
}

QCoro::Task<std::optional<QString>> DeepgramEngine::stopTranscription()
{
    QPointer<DeepgramEngine> self(this);
    if (!m_session.isTranscribing()) {
        // Never started, or the service ended the session: what it gave is all there is,
        // with the interim text it had not finalized, which the user was shown.
        m_text.foldPartial(std::exchange(m_lastInterim, QString()));
        co_return m_text.stopResult();
    }
    co_await m_session.finishAudio();
    if (!self) {
        co_return std::nullopt;
    }
    m_session.send(StreamingMessage::text(QByteArrayLiteral("{\"type\":\"CloseStream\"}")));
    co_await m_session.waitForCompletion(stopWait);
    if (!self) {
        co_return std::nullopt;
    }
    if (m_session.hasConnectionEnded() && !m_session.hasCompletionArrived()) {
        // The service went away without finalizing the segment under way: the interim text
        // the user was shown is the best there is.
        m_text.foldPartial(m_lastInterim);
    }
    const std::optional<QString> result = m_text.stopResult();
    cleanup();
    co_return result;
}

void DeepgramEngine::cleanup()
{
    m_session.tearDown();
    m_text.clear();
    m_lastInterim.clear();
}

}  // namespace quillorna
