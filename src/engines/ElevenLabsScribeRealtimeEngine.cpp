/*
 * Runs a dictation on the ElevenLabs realtime speech service and supplies the parts of the shared
 * streaming session that are specific to its protocol. A start hands the session a key read and a
 * connection step; the settings, language hint and glossary then become a listen URL, and
 * microphone buffers go out as JSON messages carrying base64 samples. Incoming messages are sorted
 * into partial text, committed text and errors, and the text so far is posted back through the
 * session. A stop drains the audio, sends an empty chunk that asks for a commit, and waits a
 * bounded time for the answer. Dictation state is cleared together with the session, because text
 * left from one dictation would affect the next.
 */
#include "engines/ElevenLabsScribeRealtimeEngine.h"

#include "engines/CloudEngineKey.h"
#include "engines/LanguageHint.h"
#include "pipeline/ApiKeyAccounts.h"
#include "pipeline/Graphemes.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "settings/AppSettings.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QPointer>

#include <cmath>
#include <utility>

namespace quillorna {
namespace {

// Limits on the glossary terms sent with a session: how many terms, and how many graphemes of
// each.
constexpr qsizetype maximumKeyterms = 50;
constexpr qsizetype maximumKeytermCharacters = 20;

// These types end the session. A type found neither here, nor in the transient list, nor among the
// transcript types is ignored without a log line.
const QStringList fatalMessageTypes {QStringLiteral("auth_error"), QStringLiteral("quota_exceeded"),
    QStringLiteral("unaccepted_terms"), QStringLiteral("rate_limited"), QStringLiteral("resource_exhausted"),
    QStringLiteral("session_time_limit_exceeded")};
// These types are logged and the dictation goes on, with text and session state untouched.
const QStringList transientMessageTypes {QStringLiteral("commit_throttled"), QStringLiteral("transcriber_error"),
    QStringLiteral("input_error"), QStringLiteral("error"), QStringLiteral("queue_overflow"),
    QStringLiteral("chunk_size_exceeded"), QStringLiteral("insufficient_audio_activity")};

CloudStreamingSession::Parameters scribeSessionParameters()
{
    // The values are positional and must follow the member order of Parameters; the optional log
    // prefixes after them keep their empty defaults.
    CloudStreamingSession::Parameters parameters {ElevenLabsScribeRealtimeEngine::tag,
        QStringLiteral("ElevenLabs Scribe"), QStringLiteral("com.murmelink.scribe-audio"),
        QStringLiteral("[Murmelink][scribe] "), 16000, ElevenLabsScribeRealtimeEngine::tapBufferFrames};
    // This service names its message types under a field other than the default "type", and the
    // session takes the type passed to handleMessage from the field set here.
    parameters.typeField = QStringLiteral("message_type");
    return parameters;
}

// An input rate for log lines and messages: the whole number, or what the value is when it
// is none.
QString wholeRate(double rate)
{
    // Casting NaN or infinity to an integer is undefined in C++, so those are printed as doubles.
    // A finite rate loses its fraction: 44100.5 gives "44100".
    return std::isfinite(rate) ? QString::number(qint64(rate)) : QString::number(rate);
}

StreamingMessage audioChunk(const QByteArray& samples, bool commit)
{
    // Samples travel inside JSON text, so base64 makes them about a third larger: 100 ms of 16-bit
    // mono at 16 kHz is 3200 bytes and becomes 4268 characters. The rate here must agree with the
    // session's target rate and with "pcm_16000" in the URL.
    const QJsonObject chunk {{QStringLiteral("message_type"), QStringLiteral("input_audio_chunk")},
        {QStringLiteral("audio_base_64"), QString::fromLatin1(samples.toBase64())}, {QStringLiteral("commit"), commit},
        {QStringLiteral("sample_rate"), 16000}};
    return StreamingMessage::text(QJsonDocument(chunk).toJson(QJsonDocument::Compact));
}

QString textField(const QJsonObject& message, QLatin1StringView name)
{
    // A missing field or one that is not a string reads as empty, so callers need a single check
    // for emptiness.
    return message.value(name).toString().trimmed();
}

}  // namespace

// Picks the fixed text for a kind and delegates to the constructor that takes kind and text. For
// audioFormatNotReady this text has no measurements; the factory of that name adds them.
ElevenLabsScribeError::ElevenLabsScribeError(Kind kind)
    : ElevenLabsScribeError(kind, [kind] {
        switch (kind) {
        case Kind::audioFormatNotReady:
            return QStringLiteral("Microphone not ready.");
        case Kind::noAPIKey:
            return QStringLiteral("No ElevenLabs API key configured. Add one in Settings → Connections.");
        case Kind::micPermissionDenied:
            return QStringLiteral("Microphone access denied.");
        case Kind::invalidURL:
            return QStringLiteral("Invalid ElevenLabs Scribe WebSocket URL.");
        case Kind::audioFormatError:
            return QStringLiteral("Could not configure audio format for 16kHz PCM16.");
        case Kind::audioStartupTimeout:
            return QStringLiteral("Microphone took too long to start. Try switching to a different input device or "
                                  "restarting the app.");
        }
        // Reached only for a value outside the listed kinds; it gives the lambda a return on every
        // path.
        return QString();
    }())
{
}

ElevenLabsScribeError ElevenLabsScribeError::audioFormatNotReady(double sampleRate, int channelCount)
{
    // An input reporting 0 Hz and no channels reads "got 0Hz × 0ch".
    return ElevenLabsScribeError(Kind::audioFormatNotReady,
        QStringLiteral("Microphone not ready (got %1Hz × %2ch). If you just switched to a Bluetooth mic (AirPods, "
                       "headset), wait a second and try again.")
            .arg(wholeRate(sampleRate))
            .arg(channelCount));
}

QStringList scribeKeyterms(const QList<GlossaryEntry>& glossary)
{
    QStringList terms;
    for (const GlossaryEntry& entry : glossary) {
        // Blank entries are skipped before counting, so they use up none of the allowed terms.
        const QString term = entry.canonical.trimmed();
        if (term.isEmpty()) {
            continue;
        }
        // Cutting by graphemes rather than UTF-16 units keeps an accented letter or emoji at the
        // cut whole.
        terms.append(firstGraphemes(term, maximumKeytermCharacters));
        if (terms.size() == maximumKeyterms) {
            break;
        }
    }
    return terms;
}

// Ordinary buffers carry commit = false, which leaves segmenting to the service's voice activity
// detection; the stop sends the one chunk with commit = true.
ElevenLabsScribeRealtimeEngine::ElevenLabsScribeRealtimeEngine(AudioCaptureService& capture, AppSettings& settings,
    platform::KeyStore& keys, platform::Clock& clock, ServiceEndpoints endpoints, QObject* parent)
    : QObject(parent)
    , CloudStreamingEngine(
          {capture, settings, keys, clock, std::move(endpoints)}, scribeSessionParameters(),
          [](const QByteArray& samples) { return audioChunk(samples, false); },
          [this](const QJsonObject& message, const QString& type) { handleMessage(message, type); })
{
    // The observer does more than log: it throws on an unusable input format, so whatever calls it
    // must let exceptions through.
    m_session.capture().setStepObserver(
        [this](CaptureStep step, const platform::AudioFormat& inputFormat) { logCaptureStep(step, inputFormat); });
}

ElevenLabsScribeRealtimeEngine::~ElevenLabsScribeRealtimeEngine() = default;

std::unique_ptr<ElevenLabsScribeRealtimeEngine> ElevenLabsScribeRealtimeEngine::create()
{
    return CloudStreamingSession::makeEngine<ElevenLabsScribeRealtimeEngine>();
}

QCoro::Task<std::optional<QString>> ElevenLabsScribeRealtimeEngine::loadAPIKey(platform::KeyStore& keys)
{
    return CloudEngineKey(keys, apiKeys::elevenLabsAccount()).storedKey();
}

QCoro::Task<platform::KeySaveResult> ElevenLabsScribeRealtimeEngine::saveAPIKey(
    const std::optional<QString>& key, platform::KeyStore& keys)
{
    return CloudEngineKey(keys, apiKeys::elevenLabsAccount()).save(key);
}

QUrl ElevenLabsScribeRealtimeEngine::realtimeURL(
    const QUrl& endpoint, ElevenLabsScribeModel model, const std::optional<QString>& hint, const QStringList& keyterms)
{
    QList<std::pair<QString, QString>> items {
        {QStringLiteral("model_id"), rawValue(model)},
        {QStringLiteral("audio_format"), QStringLiteral("pcm_16000")},
        {QStringLiteral("commit_strategy"), QStringLiteral("vad")},
        {QStringLiteral("vad_silence_threshold_secs"), QStringLiteral("1.5")},
        {QStringLiteral("vad_threshold"), QStringLiteral("0.4")},
        {QStringLiteral("inactivity_timeout"), QStringLiteral("180")},
        {QStringLiteral("no_verbatim"), QStringLiteral("false")},
    };
    // Without a recognised language in the hint the item is left out altogether, rather than sent
    // empty.
    if (const auto language = languageCodeFromHint(hint)) {
        items.append({QStringLiteral("language_code"), *language});
    }
    // Each term becomes an item of its own under the same name, so two terms give two "keyterms"
    // items.
    for (const QString& term : keyterms) {
        items.append({QStringLiteral("keyterms"), term});
    }
    // Everything but the unreserved characters is escaped: a "+" in a term stays a plus
    // instead of turning into a space on the other side.
    QByteArray query;
    for (const auto& [name, value] : items) {
        if (!query.isEmpty()) {
            query += '&';
        }
        // The term "C++ & Qt" becomes keyterms=C%2B%2B%20%26%20Qt, so its ampersand cannot begin
        // another query item.
        query += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    const QString text = endpoint.toString(QUrl::FullyEncoded | QUrl::StripTrailingSlash)
        + QStringLiteral("/v1/speech-to-text/realtime?") + QString::fromLatin1(query);
    // Strict parsing makes a malformed address an invalid QUrl instead of repairing it, and
    // connect tests for that.
    return QUrl(text, QUrl::StrictMode);
}

QString ElevenLabsScribeRealtimeEngine::secondsSince(double start) const
{
    // Measured on the monotonic clock, so a change of the system time does not distort it. From
    // 12.5 to 12.734 gives "0.234".
    return QString::asprintf("%.3f", m_session.clock().monotonicSeconds() - start);
}

// The locale is unused; the language comes from inputLanguageHint when connect builds the URL.
QCoro::Task<> ElevenLabsScribeRealtimeEngine::startTranscription(QLocale, TranscriptionResultHandler onResult)
{
    // The engine can be destroyed while this coroutine is suspended, so the guard is tested after
    // the await before any member is touched.
    QPointer<ElevenLabsScribeRealtimeEngine> self(this);
    // Named: g++ 12 mishandles temporaries in a co_await expression.
    const CloudEngineKey storedKey(m_session.keys(), apiKeys::elevenLabsAccount());
    // The session's teardown, which comes next, takes no time.
    const double startedAt = m_session.clock().monotonicSeconds();
    platform::logLine(QStringLiteral("[Murmelink][scribe-start] T0 begin"));
    QCoro::Task<> opening = m_session.open(
        std::move(onResult), [this] { cleanup(); }, storedKey.loadForDictation(),
        [this, startedAt](const QString& key) {
            // An empty key means none is stored. The exception leaves through open, which runs
            // cleanup for the failed start.
            if (key.isEmpty()) {
                throw ElevenLabsScribeError(ElevenLabsScribeError::Kind::noAPIKey);
            }
            connect(key);
            // connect returns without waiting for the handshake, so T1 marks the socket being
            // opened, not the service having answered.
            platform::logLine(
                QStringLiteral("[Murmelink][scribe-start] T1 ws connected (+%1s)").arg(secondsSince(startedAt)));
        },
        CloudStreamingSession::CaptureStartLimit {
            captureStartLimit, [] { throw ElevenLabsScribeError(ElevenLabsScribeError::Kind::audioStartupTimeout); }});
    co_await std::move(opening);
    if (!self) {
        co_return;
    }
    platform::logLine(
        QStringLiteral("[Murmelink][scribe-start] T2 audio capture started (+%1s)").arg(secondsSince(startedAt)));
}

void ElevenLabsScribeRealtimeEngine::connect(const QString& key)
{
    // Settings and glossary are read at each connection, so a change made during a dictation
    // applies from the next one.
    const QStringList keyterms = m_session.settings().elevenLabsScribeUseKeyterms()
        ? scribeKeyterms(m_session.settings().glossary())
        : QStringList();
    const QUrl url = realtimeURL(m_session.endpoints().elevenLabsStreaming,
        m_session.settings().selectedElevenLabsScribeModel(), inputLanguageHint, keyterms);
    if (!url.isValid()) {
        throw ElevenLabsScribeError(ElevenLabsScribeError::Kind::invalidURL);
    }
    QNetworkRequest request(url);
    request.setRawHeader("xi-api-key", key.toUtf8());
    m_session.connect(request);
}

void ElevenLabsScribeRealtimeEngine::logCaptureStep(CaptureStep step, const platform::AudioFormat& inputFormat)
{
    const QString prefix = QStringLiteral("[Murmelink][scribe-audio] ");
    switch (step) {
    case CaptureStep::engineCreated:
        // The later steps report their time relative to this value, so this step has to come
        // first.
        m_captureStartedAt = m_session.clock().monotonicSeconds();
        platform::logLine(prefix + QStringLiteral("A0 engine created"));
        break;
    case CaptureStep::inputConfigured:
        platform::logLine(prefix + QStringLiteral("A1 input configured (+%1s)").arg(secondsSince(m_captureStartedAt)));
        break;
    case CaptureStep::inputFormatRead:
        platform::logLine(prefix
            + QStringLiteral("A2 native format: %1Hz × %2ch")
                  .arg(wholeRate(inputFormat.sampleRate))
                  .arg(inputFormat.channelCount));
        // Seen while a Bluetooth device switches profiles.
        if (!(inputFormat.sampleRate > 0) || inputFormat.channelCount == 0) {
            // The negated comparison also catches a NaN rate, which a test for "at most zero"
            // would let pass.
            throw ElevenLabsScribeError::audioFormatNotReady(inputFormat.sampleRate, inputFormat.channelCount);
        }
        break;
    case CaptureStep::tapInstalled:
        platform::logLine(prefix + QStringLiteral("A3 tap installed (+%1s)").arg(secondsSince(m_captureStartedAt)));
        break;
    case CaptureStep::running:
        platform::logLine(prefix + QStringLiteral("A4 engine running (+%1s)").arg(secondsSince(m_captureStartedAt)));
        break;
    }
}

void ElevenLabsScribeRealtimeEngine::handleMessage(const QJsonObject& message, const QString& type)
{
    if (type == u"partial_transcript") {
        const QString partial = textField(message, QLatin1StringView("text"));
        // A partial that repeats the segment just committed is dropped; after the commit of
        // "hello" it would otherwise show as a second "hello" behind the first.
        if (partial.isEmpty() || partial == m_lastCommittedSegment) {
            return;
        }
        // Each partial replaces the one before it, and is kept so that a stop can fold it in if no
        // commit follows.
        m_lastPartial = partial;
        m_session.postResult(m_text.withPartial(partial), false);
    } else if (type == u"committed_transcript" || type == u"committed_transcript_with_timestamps") {
        handleCommitted(message);
    } else if (fatalMessageTypes.contains(type) || transientMessageTypes.contains(type)) {
        const QJsonValue error = message.value(QLatin1StringView("error"));
        // When the message has no error string, its type stands in, so the log line and the reason
        // shown to the user still say something.
        const QString description = error.isString() ? error.toString() : type;
        if (transientMessageTypes.contains(type)) {
            platform::logLine(
                QStringLiteral("[Murmelink] Scribe transient (%1): %2 — continuing").arg(type, description));
            return;
        }
        platform::logLine(QStringLiteral("[Murmelink] Scribe FATAL error (%1): %2").arg(type, description));
        // Ends a stop's wait too, as no answer: the last partial can no longer be committed,
        // so the stop folds it in.
        m_session.endByService(QStringLiteral("ElevenLabs Scribe ended the session (%1): %2").arg(type, description));
    }
}

void ElevenLabsScribeRealtimeEngine::handleCommitted(const QJsonObject& message)
{
    const QString segment = textField(message, QLatin1StringView("text"));
    // Both committed message types lead here, so one segment may arrive twice; the comparison with
    // the last one keeps it from being appended again.
    if (!segment.isEmpty() && segment != m_lastCommittedSegment) {
        m_text.appendFinal(segment);
        m_lastCommittedSegment = segment;
        // The commit supersedes the partial. Left in place, it could be folded in at the stop and
        // repeat the segment's words.
        m_lastPartial.clear();
        m_session.postResult(m_text.finalText(), true);
    }
    // Also an empty or repeated commit answers the stop's final commit.
    if (!m_session.isCapturing()) {
        // Commits also arrive while the user is still speaking, so one counts as the stop's answer
        // only once capture is off.
        m_session.markCompletion();
    }
}

QCoro::Task<std::optional<QString>> ElevenLabsScribeRealtimeEngine::stopTranscription()
{
    QPointer<ElevenLabsScribeRealtimeEngine> self(this);
    if (!m_session.isTranscribing()) {
        // Never started, or the service ended the session: what it committed is all there is,
        // with the last partial, which the user was shown.
        m_text.foldPartial(std::exchange(m_lastPartial, QString()));
        // The text is not cleared on this path; the next start does that through cleanup.
        co_return m_text.stopResult();
    }
    // Every captured buffer has to reach the socket before the commit request, or the last words
    // would fall outside the committed segment.
    co_await m_session.finishAudio();
    if (!self) {
        co_return std::nullopt;
    }
    // Carries no samples; the commit flag alone asks the service to finalize what it has heard.
    m_session.send(audioChunk(QByteArray(), true));
    co_await m_session.waitForCompletion(stopWait);
    if (!self) {
        co_return std::nullopt;
    }
    // Covers a wait that ran out as well as a connection that ended.
    if (!m_session.hasCompletionArrived()) {
        // No final answer: the text last shown is the best there is.
        if (m_text.foldPartial(m_lastPartial)) {
            m_session.postResult(m_text.finalText(), true);
        }
    }
    // Taken before cleanup, which empties the text.
    const std::optional<QString> result = m_text.stopResult();
    cleanup();
    co_return result;
}

void ElevenLabsScribeRealtimeEngine::cleanup()
{
    m_session.tearDown();
    m_text.clear();
    m_lastPartial.clear();
    // If this were kept, a new dictation opening with the same words as the last segment would
    // have them dropped as a repeat.
    m_lastCommittedSegment.clear();
}

}  // namespace quillorna
