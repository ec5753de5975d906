/*
 * Streams microphone audio to the Realtime service and turns its JSON events into live and final
 * text. Starting opens the session, picks the route and queues the configuration ahead of the
 * audio; from then on the event handlers gather deltas into a partial text and completed
 * transcripts into the final one. A stop runs in a fixed order: drain the audio, send silence,
 * commit, wait, fold what is left, then clean up. The handlers and the stop share the partial
 * text, and the result must be read before the cleanup clears it.
 */
#include "engines/OpenAIRealtimeEngine.h"

#include "pipeline/Graphemes.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "settings/AppSettings.h"

#include <QJsonObject>
#include <QPointer>

#include <utility>

namespace quillorna {
namespace {

// Shared by the microphone appends and the silence of a stop, so both reach the service as the
// same kind of event.
const QString realtimeAppendType = QStringLiteral("input_audio_buffer.append");
// Stops pad the audio with this many appends of 0.2 s of silence.
constexpr int stopSilenceAppends = 5;

CloudStreamingSession::Parameters realtimeSessionParameters()
{
    CloudStreamingSession::Parameters parameters {OpenAIRealtimeEngine::tag, QStringLiteral("OpenAI Realtime"),
        QStringLiteral("com.murmelink.realtime-audio"), QStringLiteral("[Murmelink][openai-realtime] "),
        openAIRealtime::sampleRate, OpenAIRealtimeEngine::tapBufferFrames};
    parameters.receiveErrorLogPrefix = QStringLiteral("[Murmelink] WebSocket receive error: ");
    parameters.sendErrorLogPrefix = QStringLiteral("[Murmelink] WebSocket send error: ");
    parameters.conversionErrorLogPrefix = QStringLiteral("[Murmelink] Audio conversion error: ");
    parameters.captureRunningLogLine = QStringLiteral("[Murmelink] Audio capture started (target: 24000Hz PCM16)");
    return parameters;
}

QString secondsText(double seconds)
{
    return QString::asprintf("%.3f", seconds);
}

}  // namespace

OpenAIRealtimeEngine::OpenAIRealtimeEngine(AudioCaptureService& capture, AppSettings& settings,
    platform::KeyStore& keys, platform::Clock& clock, ServiceEndpoints endpoints, QObject* parent)
    : QObject(parent)
    , CloudStreamingEngine(
          {capture, settings, keys, clock, std::move(endpoints)}, realtimeSessionParameters(),
          [](const QByteArray& samples) { return openAIRealtime::audioAppend(realtimeAppendType, samples); },
          [this](const QJsonObject& message, const QString& type) { handleEvent(message, type); })
{
}

OpenAIRealtimeEngine::~OpenAIRealtimeEngine() = default;

std::unique_ptr<OpenAIRealtimeEngine> OpenAIRealtimeEngine::create()
{
    return CloudStreamingSession::makeEngine<OpenAIRealtimeEngine>();
}

// An absent, empty or "auto" hint leaves the language field out altogether. For the streaming
// Whisper model with the hint "de", the input holds just the format and a transcription object
// with the model and "de".
QJsonObject OpenAIRealtimeEngine::sessionConfig(OpenAIRealtimeModel model, const std::optional<QString>& hint)
{
    QJsonObject transcription {{QStringLiteral("model"), rawValue(model)}};
    // The hint's first two characters as they are ("pt-BR" gives "pt").
    if (hint && !hint->isEmpty() && *hint != u"auto") {
        transcription[QStringLiteral("language")] = firstGraphemes(*hint, 2);
    }
    QJsonObject input {
        {QStringLiteral("format"),
            QJsonObject {{QStringLiteral("type"), QStringLiteral("audio/pcm")},
                {QStringLiteral("rate"), int(openAIRealtime::sampleRate)}}},
        {QStringLiteral("transcription"), transcription},
    };
    // The streaming Whisper model detects no turns and reduces no noise.
    if (model != OpenAIRealtimeModel::whisperStreaming) {
        // A turn counts as ended after 1200 ms of silence, and 300 ms from before the detected
        // speech are kept with it.
        input[QStringLiteral("turn_detection")]
            = QJsonObject {{QStringLiteral("type"), QStringLiteral("server_vad")}, {QStringLiteral("threshold"), 0.5},
                {QStringLiteral("prefix_padding_ms"), 300}, {QStringLiteral("silence_duration_ms"), 1200}};
        input[QStringLiteral("noise_reduction")] = QJsonObject {{QStringLiteral("type"), QStringLiteral("near_field")}};
    }
    const QJsonObject session {{QStringLiteral("type"), QStringLiteral("transcription")},
        {QStringLiteral("audio"), QJsonObject {{QStringLiteral("input"), input}}}};
    return QJsonObject {
        {QStringLiteral("type"), QStringLiteral("session.update")}, {QStringLiteral("session"), session}};
}

// The locale is ignored: the spoken language comes from inputLanguageHint, read when the
// configuration is sent.
QCoro::Task<> OpenAIRealtimeEngine::startTranscription(QLocale, TranscriptionResultHandler onResult)
{
    QPointer<OpenAIRealtimeEngine> self(this);
    // No key is no error: the relay serves the session. A keyring that does not answer is one.
    // Named: g++ 12 mishandles temporaries in a co_await expression.
    QCoro::Task<> opening = m_session.open(
        std::move(onResult), [this] { cleanup(); }, openAIRealtime::loadKey(m_session.keys()),
        [this](const QString& key) { connect(key); });
    co_await std::move(opening);
    if (!self) {
        co_return;
    }
    platform::logLine(QStringLiteral("[Murmelink] OpenAI Realtime engine started"));
}

// Receives the loaded key, which may be empty. An unusable address makes route() throw before
// anything is connected or sent.
void OpenAIRealtimeEngine::connect(const QString& key)
{
    // Of the two paths only the relay's names the model; on the direct one the service learns it
    // from the session configuration.
    const openAIRealtime::Route route
        = openAIRealtime::route(m_session.endpoints(), key, QStringLiteral("/v1/realtime?intent=transcription"),
            QStringLiteral("/api/transcribe?model=") + rawValue(m_session.settings().selectedOpenAIRealtimeModel()),
            QStringLiteral("realtime"), QStringLiteral("OpenAI Realtime"));
    m_session.connect(route.request, route.serviceName);
    // Waits in the socket until the handshake is done, ahead of every audio append.
    sendSessionConfig();
}

void OpenAIRealtimeEngine::sendSessionConfig()
{
    const OpenAIRealtimeModel model = m_session.settings().selectedOpenAIRealtimeModel();
    m_session.send(openAIRealtime::message(sessionConfig(model, inputLanguageHint)));
    platform::logLine(
        QStringLiteral("[Murmelink] OpenAI Realtime session config sent (model: ") + rawValue(model) + u')');
}

// Types not listed here are ignored. An error event is only logged, leaving the text and the
// session as they are.
void OpenAIRealtimeEngine::handleEvent(const QJsonObject& event, const QString& type)
{
    if (type == u"transcription_session.created" || type == u"session.created") {
        platform::logLine(QStringLiteral("[Murmelink] Realtime transcription session created"));
    } else if (type == u"transcription_session.updated" || type == u"session.updated") {
        platform::logLine(QStringLiteral("[Murmelink] Realtime transcription session configured"));
    } else if (type == u"input_audio_buffer.speech_started") {
        // With no current item, the next delta starts a fresh text whatever its id.
        m_currentItemId.reset();
        m_partialTranscript.clear();
        platform::logLine(QStringLiteral("[Murmelink] Speech detected"));
    } else if (type == u"input_audio_buffer.speech_stopped") {
        platform::logLine(QStringLiteral("[Murmelink] Speech ended, processing..."));
    } else if (type == u"conversation.item.input_audio_transcription.delta") {
        handleDelta(event);
    } else if (type == u"conversation.item.input_audio_transcription.completed") {
        handleCompleted(event);
    } else if (type == u"error") {
        platform::logLine(QStringLiteral("[Murmelink] Realtime API error: ") + openAIRealtime::errorMessage(event));
    }
}

// Posts the text of the item so far, not the single delta: "Hel" and then "lo" under one id give
// "Hel" and then "Hello". A delta with another id starts again from its own text.
void OpenAIRealtimeEngine::handleDelta(const QJsonObject& event)
{
    const QString itemId = event.value(QLatin1StringView("item_id")).toString();
    if (m_currentItemId != itemId) {
        // The deltas of another item: its text starts afresh.
        m_currentItemId = itemId;
        m_partialTranscript.clear();
    }
    m_partialTranscript += event.value(QLatin1StringView("delta")).toString();
    // Only the posted copy is trimmed. The stored text keeps its outer spaces, so "good " followed
    // by "day" still joins as "good day".
    const QString partial = m_partialTranscript.trimmed();
    if (!partial.isEmpty()) {
        m_session.postResult(m_text.withPartial(partial), false);
    }
}

// Adds a finished transcript to the final text and posts the whole of it, not just the new piece.
// A blank transcript posts nothing but still resets the partial and can release a waiting stop, so
// silence alone need not use up the whole wait.
void OpenAIRealtimeEngine::handleCompleted(const QJsonObject& event)
{
    const QString transcript = event.value(QLatin1StringView("transcript")).toString().trimmed();
    if (!transcript.isEmpty()) {
        m_text.appendFinal(transcript);
        m_session.postResult(m_text.finalText(), true);
    }
    // The completed transcript replaces the deltas; left in place, they could be folded in a
    // second time by a later stop.
    m_currentItemId.reset();
    m_partialTranscript.clear();
    // Once the microphone is off, this is the answer the stop waits for.
    if (!m_session.isCapturing()) {
        m_session.markCompletion();
    }
}

// Gives std::nullopt when the engine is destroyed during one of the waits, which is why each wait
// is followed by a check before a member is used.
QCoro::Task<std::optional<QString>> OpenAIRealtimeEngine::stopTranscription()
{
    QPointer<OpenAIRealtimeEngine> self(this);
    if (!m_session.isTranscribing()) {
        // Never started, or the service ended the session: what it gave is all there is,
        // with the utterance it had not completed, which the user was shown.
        platform::logLine(QStringLiteral("[Murmelink] OpenAI Realtime engine already stopped"));
        // Emptied while being folded, so that a repeated stop does not add the same words twice.
        m_text.foldPartial(std::exchange(m_partialTranscript, QString()));
        co_return m_text.stopResult();
    }
    // Durations are taken from the monotonic clock, which wall-clock adjustments do not move; the
    // wall time serves only the log line.
    const double stopStart = m_session.clock().monotonicSeconds();
    platform::logLine(QStringLiteral("[Murmelink][realtime-stop] T0 stop pressed @ ")
        + openAIRealtime::secondsSince1970Text(m_session.clock().now()));
    // The recorded speech has to be out before the silence, or its last words would follow the
    // padding and the commit.
    co_await m_session.finishAudio();
    if (!self) {
        co_return std::nullopt;
    }
    platform::logLine(
        QStringLiteral("[Murmelink] Audio capture stopped, pipeline drained, sending end-of-speech silence..."));
    // Built once and sent five times: 5 x 0.2 s makes one second of silence.
    const StreamingMessage silence = openAIRealtime::message(
        {{QStringLiteral("type"), realtimeAppendType}, {QStringLiteral("audio"), openAIRealtime::silenceBase64()}});
    for (int append = 0; append < stopSilenceAppends; ++append) {
        m_session.send(silence);
    }
    platform::logLine(QStringLiteral("[Murmelink][realtime-stop] T1 silence sent (+")
        + secondsText(m_session.clock().monotonicSeconds() - stopStart) + QStringLiteral("s)"));
    // Follows the padding, so the silence is part of what is committed. Without turn detection, as
    // with the streaming Whisper model, this commit is what ends the utterance.
    m_session.send(openAIRealtime::message({{QStringLiteral("type"), QStringLiteral("input_audio_buffer.commit")}}));

    // A connection that ends meanwhile ends the wait too: no transcript can come any more.
    co_await m_session.waitForCompletion(stopWait);
    if (!self) {
        co_return std::nullopt;
    }
    const QString elapsed = secondsText(m_session.clock().monotonicSeconds() - stopStart);
    if (m_session.hasCompletionArrived()) {
        platform::logLine(
            QStringLiteral("[Murmelink][realtime-stop] T2 completed received (+") + elapsed + QStringLiteral("s)"));
    } else {
        platform::logLine(QStringLiteral("[Murmelink][realtime-stop] T2 timed out (+") + elapsed
            + QStringLiteral("s) — folding partial if any"));
        // Deltas that were never completed are the only record of the last words, so they become
        // final text. The callback hears of it only when the fold reports that it took place.
        if (m_text.foldPartial(m_partialTranscript)) {
            m_session.postResult(m_text.finalText(), true);
            platform::logLine(QStringLiteral("[Murmelink] Realtime trailing partial folded into final"));
        }
    }
    // Taken before cleanup(), which empties the text.
    const std::optional<QString> result = m_text.stopResult();
    cleanup();
    platform::logLine(QStringLiteral("[Murmelink] OpenAI Realtime engine stopped"));
    co_return result;
}

// Serves the end of a stop and is also handed to the session as a callback when it opens. Whatever
// is still needed from the text must be read beforehand.
void OpenAIRealtimeEngine::cleanup()
{
    m_session.tearDown();
    m_text.clear();
    m_partialTranscript.clear();
    m_currentItemId.reset();
}

}  // namespace quillorna
