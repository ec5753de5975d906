#include "engines/OpenAITranslateEngine.h"

#include "pipeline/Graphemes.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "settings/AppSettings.h"

#include <QJsonObject>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <utility>

namespace quillorna {
namespace {

const QString translateAppendType = QStringLiteral("session.input_audio_buffer.append");
// During a stop, silence keeps the service's input moving for this long, one append per
// silenceSpacing at most.
constexpr double silenceSeconds = 5.0;
constexpr double silenceSpacing = 0.2;
// Without any transcript event after the stop for this long, nothing more is coming.
constexpr double noEventsSeconds = 3.0;
// Both transcripts quiet for this long after the translation moved: it is done.
constexpr double quietSeconds = 1.5;

// Whether `seconds` reached `bound`. Differences of clock readings are off by a rounding
// error now and then; without this slack a 0.2 s spacing on 50 ms ticks would slip to 0.25 s
// at random.
bool reached(double seconds, double bound)
{
    return seconds >= bound - 1e-6;
}

CloudStreamingSession::Parameters translateSessionParameters()
{
    CloudStreamingSession::Parameters parameters {OpenAITranslateEngine::tag, QStringLiteral("OpenAI Translate"),
        QStringLiteral("com.murmelink.translate-audio"), QStringLiteral("[Murmelink][translate] "),
        openAIRealtime::sampleRate, OpenAITranslateEngine::tapBufferFrames};
    parameters.receiveErrorLogPrefix = QStringLiteral("[Murmelink] Translate WebSocket receive error: ");
    parameters.sendErrorLogPrefix = QStringLiteral("[Murmelink] WebSocket send error: ");
    parameters.conversionErrorLogPrefix = QStringLiteral("[Murmelink] Translate audio conversion error: ");
    parameters.captureRunningLogLine
        = QStringLiteral("[Murmelink] Translate audio capture started (target: 24000Hz PCM16)");
    return parameters;
}

}  // namespace

OpenAITranslateEngine::OpenAITranslateEngine(AudioCaptureService& capture, AppSettings& settings,
    platform::KeyStore& keys, platform::Clock& clock, ServiceEndpoints endpoints, QObject* parent)
    : QObject(parent)
    , CloudStreamingEngine(
          {capture, settings, keys, clock, std::move(endpoints)}, translateSessionParameters(),
          [](const QByteArray& samples) { return openAIRealtime::audioAppend(translateAppendType, samples); },
          [this](const QJsonObject& message, const QString& type) { handleEvent(message, type); })
{
}

OpenAITranslateEngine::~OpenAITranslateEngine() = default;

std::unique_ptr<OpenAITranslateEngine> OpenAITranslateEngine::create()
{
    return CloudStreamingSession::makeEngine<OpenAITranslateEngine>();
}

QJsonObject OpenAITranslateEngine::sessionConfig(const QString& targetLanguage, const std::optional<QString>& hint)
{
    QJsonObject audio {
        {QStringLiteral("output"), QJsonObject {{QStringLiteral("language"), firstGraphemes(targetLanguage, 2)}}}};
    if (hint) {
        const QString spoken = hint->trimmed();
        if (!spoken.isEmpty() && spoken.toLower() != u"auto") {
            audio[QStringLiteral("input")]
                = QJsonObject {{QStringLiteral("language"), firstGraphemes(spoken, 2).toLower()}};
        }
    }
    return QJsonObject {{QStringLiteral("type"), QStringLiteral("session.update")},
        {QStringLiteral("session"), QJsonObject {{QStringLiteral("audio"), audio}}}};
}

double OpenAITranslateEngine::stopHardCap(double translateStopWaitSeconds)
{
    if (std::isnan(translateStopWaitSeconds)) {
        return 3.0;
    }
    return std::max(std::min(12.0, translateStopWaitSeconds), 3.0);
}

QCoro::Task<> OpenAITranslateEngine::startTranscription(QLocale, TranscriptionResultHandler onResult)
{
    QPointer<OpenAITranslateEngine> self(this);
    // No key is no error: the relay serves the session. A keyring that does not answer is one.
    // Named: g++ 12 mishandles temporaries in a co_await expression.
    QCoro::Task<> opening = m_session.open(
        std::move(onResult), [this] { cleanup(); }, openAIRealtime::loadKey(m_session.keys()),
        [this](const QString& key) { connect(key); });
    co_await std::move(opening);
    if (!self) {
        co_return;
    }
    platform::logLine(QStringLiteral("[Murmelink] OpenAI Translate engine started (target: ") + targetLanguage + u')');
}

void OpenAITranslateEngine::connect(const QString& key)
{
    const openAIRealtime::Route route = openAIRealtime::route(m_session.endpoints(), key,
        QStringLiteral("/v1/realtime/translations?model=gpt-realtime-translate"),
        QStringLiteral("/api/translate?model=gpt-realtime-translate"), QStringLiteral("translate"),
        QStringLiteral("OpenAI Translate"));
    m_session.connect(route.request, route.serviceName);
    // Waits in the socket until the handshake is done, ahead of every audio append.
    sendSessionConfig();
}

void OpenAITranslateEngine::sendSessionConfig()
{
    m_session.send(openAIRealtime::message(sessionConfig(targetLanguage, inputLanguageHint)));
    platform::logLine(QStringLiteral("[Murmelink] OpenAI Translate session config sent (input: ")
        + inputLanguageHint.value_or(QStringLiteral("auto")) + QStringLiteral(", output: ")
        + firstGraphemes(targetLanguage, 2) + u')');
}

void OpenAITranslateEngine::handleEvent(const QJsonObject& event, const QString& type)
{
    // One reading per event, for every stamp it sets.
    const double now = m_session.clock().monotonicSeconds();
    if (type == u"session.created") {
        platform::logLine(QStringLiteral("[Murmelink] Translate session created"));
    } else if (type == u"session.updated") {
        platform::logLine(QStringLiteral("[Murmelink] Translate session configured"));
    } else if (type == u"session.output_transcript.delta") {
        // Stamped first: an empty delta still shows the translation is moving.
        m_lastServerEventAt = now;
        m_lastOutputTranscriptDeltaAt = now;
        m_partialTranscript += event.value(QLatin1StringView("delta")).toString();
        const QString partial = m_partialTranscript.trimmed();
        if (!partial.isEmpty()) {
            m_session.postResult(m_text.withPartial(partial), false);
        }
    } else if (type == u"session.output_transcript.done") {
        m_lastServerEventAt = now;
        m_lastOutputTranscriptDeltaAt = now;
        const QString transcript = event.value(QLatin1StringView("transcript")).toString().trimmed();
        if (!transcript.isEmpty()) {
            m_text.appendFinal(transcript);
            m_session.postResult(m_text.finalText(), true);
        }
        m_partialTranscript.clear();
        // Once the microphone is off, this ends the stop's wait.
        if (!m_session.isCapturing()) {
            m_session.markCompletion();
        }
    } else if (type == u"session.input_transcript.delta" || type == u"session.input_transcript.done") {
        // The spoken-language text is not kept; it only shows the service is still listening.
        m_lastServerEventAt = now;
        m_lastInputTranscriptEventAt = now;
    } else if (type == u"error") {
        platform::logLine(QStringLiteral("[Murmelink] Translate API error: ") + openAIRealtime::errorMessage(event));
    }
}

QCoro::Task<std::optional<QString>> OpenAITranslateEngine::stopTranscription()
{
    QPointer<OpenAITranslateEngine> self(this);
    if (!m_session.isTranscribing()) {
        // Never started, or the service ended the session: what it gave is all there is,
        // with the utterance it had not completed, which the user was shown.
        platform::logLine(QStringLiteral("[Murmelink] OpenAI Translate engine already stopped"));
        m_text.foldPartial(std::exchange(m_partialTranscript, QString()));
        co_return m_text.stopResult();
    }
    const double stopStart = m_session.clock().monotonicSeconds();
    platform::logLine(QStringLiteral("[Murmelink][translate-stop] T0 stop pressed @ ")
        + openAIRealtime::secondsSince1970Text(m_session.clock().now()));
    co_await m_session.finishAudio();
    if (!self) {
        co_return std::nullopt;
    }
    platform::logLine(QStringLiteral("[Murmelink] Translate pipeline drained, flushing server buffer..."));

    const StreamingMessage silence = openAIRealtime::message(
        {{QStringLiteral("type"), translateAppendType}, {QStringLiteral("audio"), openAIRealtime::silenceBase64()}});
    const double hardCap = stopHardCap(m_session.settings().translateStopWaitSeconds());
    const double waitStart = m_session.clock().monotonicSeconds();
    double lastSilence = distantPast;
    int silenceChunks = 0;
    bool postStopDeltaSeen = false;
    // Ticks on the clock rather than a wait for an event: a lost connection does not end this
    // wait, the service's silence does.
    while (!m_session.hasCompletionArrived()) {
        co_await m_session.clock().sleep(stopTick);
        if (!self) {
            co_return std::nullopt;
        }
        const double now = m_session.clock().monotonicSeconds();
        const double elapsed = now - waitStart;
        if (!reached(elapsed, silenceSeconds) && reached(now - lastSilence, silenceSpacing)) {
            m_session.send(silence);
            lastSilence = now;
            ++silenceChunks;
        }
        if (reached(elapsed, hardCap)) {
            platform::logLine(QStringLiteral("[Murmelink][translate-stop] T2 hardCap (%1s) hit, silenceChunks=%2 — "
                                             "exit:hard-cap")
                                  .arg(QString::asprintf("%.1f", hardCap))
                                  .arg(silenceChunks));
            break;
        }
        if (postStopDeltaSeen) {
            const double inputQuiet = now - m_lastInputTranscriptEventAt;
            const double outputQuiet = now - m_lastOutputTranscriptDeltaAt;
            if (reached(inputQuiet, quietSeconds) && reached(outputQuiet, quietSeconds)) {
                platform::logLine(
                    QStringLiteral("[Murmelink][translate-stop] T2 both streams quiet (in:+%1s "
                                   "out:+%2s), silenceChunks=%3 — exit:both-streams-quiet")
                        .arg(QString::asprintf("%.2f", inputQuiet), QString::asprintf("%.2f", outputQuiet))
                        .arg(silenceChunks));
                break;
            }
        } else if (m_lastOutputTranscriptDeltaAt > stopStart) {
            platform::logLine(QStringLiteral("[Murmelink][translate-stop] first post-stop output delta @+%1s — "
                                             "watching for both-streams-quiet or done")
                                  .arg(QString::asprintf("%.3f", now - stopStart)));
            postStopDeltaSeen = true;
        } else if (reached(elapsed, noEventsSeconds) && m_lastServerEventAt <= stopStart) {
            platform::logLine(
                QStringLiteral("[Murmelink][translate-stop] T2 no events in 3.0s — exit:no-post-stop-events"));
            break;
        }
    }
    if (m_session.hasCompletionArrived()) {
        platform::logLine(QStringLiteral("[Murmelink][translate-stop] T2 .done event received — exit:done"));
    } else {
        // The utterance the service had not completed yet is the best text there is.
        const QString partial = m_partialTranscript.trimmed();
        if (!partial.isEmpty()) {
            m_text.appendFinal(partial);
            platform::logLine(QStringLiteral("[Murmelink][translate-stop] partial promoted to final (len=%1)")
                                  .arg(graphemeCount(partial)));
        } else {
            platform::logLine(
                QStringLiteral("[Murmelink][translate-stop] no trailing partial, returning accumulated only (len=%1)")
                    .arg(graphemeCount(m_text.finalText())));
        }
    }
    const std::optional<QString> result = m_text.stopResult();
    platform::logLine(QStringLiteral("[Murmelink][translate-stop] T3 finalText.length=%1 totalStopElapsed=%2s")
                          .arg(graphemeCount(result.value_or(QString())))
                          .arg(QString::asprintf("%.3f", m_session.clock().monotonicSeconds() - stopStart)));
    cleanup();
    platform::logLine(QStringLiteral("[Murmelink] OpenAI Translate engine stopped"));
    co_return result;
}

void OpenAITranslateEngine::cleanup()
{
    m_session.tearDown();
    m_text.clear();
    m_partialTranscript.clear();
    m_lastServerEventAt = distantPast;
    m_lastInputTranscriptEventAt = distantPast;
    m_lastOutputTranscriptDeltaAt = distantPast;
}

}  // namespace quillorna
