/*
 * Plays a cloud speech service over a local WebSocket: each message is read by the rules of the
 * chosen protocol, its audio goes to a recognizer, and the recognizer's texts go back as that
 * protocol's JSON. Each connection has a Session, created by its first message and kept in
 * m_sessions, which holds the recognition request and task. onMessage feeds audio into the
 * request; the callback it hands the recognizer calls answer, which words the reply. A finishing
 * message ends the audio once, and what the client sends after that is ignored.
 */
#include "RecognizingStreamingServer.h"

#include "platform/SpeechRecognition.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace testing_support {
namespace {

QString compact(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString deepgramResults(const QString& transcript, bool isFinal)
{
    // Both flags below carry the same value, so a final result also marks the end of the speech.
    const QJsonObject alternative {{"transcript", transcript}};
    return compact({{"type", "Results"}, {"channel", QJsonObject {{"alternatives", QJsonArray {alternative}}}},
        {"is_final", isFinal}, {"speech_final", isFinal}});
}

QString scribeMessage(bool isCommitted, const QString& text)
{
    return compact({{"message_type", isCommitted ? "committed_transcript" : "partial_transcript"}, {"text", text}});
}

// The 0.2 s of digital silence the OpenAI engines send when they stop.
bool isStopSilence(const QByteArray& samples)
{
    // 0.2 s at 24000 samples a second is 4800 samples, and at two bytes each 9600 bytes. The whole
    // message must match: silence of another length counts as ordinary audio.
    return samples == QByteArray(9600, '\0');
}

}  // namespace

struct RecognizingStreamingServer::Session {
    // Kept here although the task has it too, because onMessage goes on appending audio after the
    // task has started.
    std::shared_ptr<platform::SpeechAudioBufferRecognitionRequest> request;
    std::unique_ptr<platform::SpeechRecognitionTask> task;
    // Set once by the finishing message. From then on onMessage drops audio, and
    // hasRecognizedAllAudio no longer asks the request.
    bool hasEnded = false;
    // Transcription: numbers the items, one per interim text. Translation: the text the
    // client holds from the deltas so far.
    int items = 0;
    QString translatedSoFar;
};

RecognizingStreamingServer::RecognizingStreamingServer(Protocol protocol, platform::SpeechRecognition& recognition)
    : m_protocol(protocol)
    , m_recognition(recognition)
{
    m_server.onMessage = [this](LocalWebSocketServer::Connection& connection,
                             const LocalWebSocketServer::Message& message) { onMessage(connection, message); };
}

// Defaulted here and not in the header, since destroying the map needs the complete Session type.
RecognizingStreamingServer::~RecognizingStreamingServer() = default;

bool RecognizingStreamingServer::hasRecognizedAllAudio() const
{
    // True with no sessions at all, so a caller that means to wait for audio must first know that
    // some arrived. An ended session counts as done even if its final text is still to come.
    return std::all_of(m_sessions.begin(), m_sessions.end(), [](const auto& entry) {
        const Session& session = *entry.second;
        return session.hasEnded || session.request->isRecognizerWaitingForAudio();
    });
}

void RecognizingStreamingServer::answer(
    LocalWebSocketServer::Connection& connection, Session& session, const QString& text, bool isFinal)
{
    switch (m_protocol) {
    case Protocol::deepgram:
        connection.sendText(deepgramResults(text, isFinal));
        break;
    case Protocol::scribe:
        connection.sendText(scribeMessage(isFinal, text));
        break;
    case Protocol::openAIRealtime:
        // Each interim text is an item of its own, so the client shows it whole.
        if (isFinal) {
            connection.sendText(compact({{"type", "conversation.item.input_audio_transcription.completed"},
                {"item_id", "final"}, {"transcript", text}}));
        } else {
            // Counts up before use, so the first interim text is "item-1", the next "item-2".
            connection.sendText(compact({{"type", "conversation.item.input_audio_transcription.delta"},
                {"item_id", QStringLiteral("item-%1").arg(++session.items)}, {"delta", text}}));
        }
        break;
    case Protocol::openAITranslate:
        // The spoken-language text shows the service still listens, also after the stop.
        connection.sendText(compact(
            {{"type", isFinal ? "session.input_transcript.done" : "session.input_transcript.delta"}, {"delta", text}}));
        if (isFinal) {
            connection.sendText(compact({{"type", "session.output_transcript.done"}, {"transcript", text}}));
        } else if (text.startsWith(session.translatedSoFar)) {
            // Deltas only add: an interim text that revised earlier words waits for the end.
            connection.sendText(compact(
                {{"type", "session.output_transcript.delta"}, {"delta", text.mid(session.translatedSoFar.size())}}));
            // Moves on only when a delta was sent. After "hello", the text "hello world" sends "
            // world"; "yellow world" would send nothing and leave "hello" as the start that later
            // texts must have.
            session.translatedSoFar = text;
        }
        break;
    }
}

void RecognizingStreamingServer::onMessage(
    LocalWebSocketServer::Connection& connection, const LocalWebSocketServer::Message& message)
{
    auto& session = m_sessions[&connection];
    if (!session) {
        session = std::make_unique<Session>();
        session->request = std::make_shared<platform::SpeechAudioBufferRecognitionRequest>();
        session->request->shouldReportPartialResults = true;
        const auto recognizer = m_recognition.makeRecognizer(QLocale(QLocale::English, QLocale::UnitedStates));
        LocalWebSocketServer::Connection* answerTo = &connection;
        // The session lives on the heap, so this address stays the same when other connections add
        // entries to the map.
        Session* answering = session.get();
        session->task = recognizer->recognitionTask(session->request,
            [this, answerTo, answering](
                const std::optional<platform::SpeechRecognitionResult>& result, const std::optional<QString>&) {
                // An absent or blank result sends nothing, whether interim or final.
                if (!result || result->formattedString.trimmed().isEmpty()) {
                    return;
                }
                answer(*answerTo, *answering, result->formattedString.trimmed(), result->isFinal);
            });
    }

    QByteArray samples;
    double sampleRate = 16000;
    bool finishes = false;
    // A payload that is not JSON gives an empty object, whose lookups yield empty values.
    // Deepgram's binary audio takes this way, and its branch does not look at the object.
    const QJsonObject json = QJsonDocument::fromJson(message.payload).object();
    switch (m_protocol) {
    case Protocol::deepgram:
        if (message.isBinary) {
            samples = message.payload;
        } else {
            finishes = json.value("type") == "CloseStream";
        }
        break;
    case Protocol::scribe:
        // One message can carry both audio and the commit, which is why the samples are appended
        // below before the audio is ended.
        samples = QByteArray::fromBase64(json.value("audio_base_64").toString().toLatin1());
        finishes = json.value("commit").toBool();
        break;
    case Protocol::openAIRealtime:
    case Protocol::openAITranslate:
        sampleRate = 24000;
        // Matching the end of the type accepts it with or without a prefix in front.
        if (json.value("type").toString().endsWith("input_audio_buffer.append")) {
            samples = QByteArray::fromBase64(json.value("audio").toString().toLatin1());
        }
        if (isStopSilence(samples)) {
            // The translation has no commit: the stop's silence ends the speech. A busy
            // microphone can hand over as long a stretch of silence before the words, so only
            // silence after the first words counts.
            finishes = m_protocol == Protocol::openAITranslate && !session->translatedSoFar.isEmpty();
            // Emptied so that the silence is neither recognized nor counted in m_audioBytes.
            samples.clear();
        }
        finishes = finishes || json.value("type") == "input_audio_buffer.commit";
        break;
    }
    if (session->hasEnded) {
        return;
    }
    if (!samples.isEmpty()) {
        m_audioBytes += samples.size();
        session->request->append(platform::AudioBuffer({sampleRate, 1, platform::AudioSampleType::int16}, samples));
    }
    if (finishes) {
        // Set before endAudio, so the session already counts as ended if a result arrives during
        // that call.
        session->hasEnded = true;
        session->request->endAudio();
    }
}

}  // namespace testing_support
