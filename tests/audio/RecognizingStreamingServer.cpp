#include "RecognizingStreamingServer.h"

#include "platform/SpeechRecognition.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace testing_support {
namespace {

QString compact(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString deepgramResults(const QString& transcript, bool isFinal)
{
    const QJsonObject alternative {{"transcript", transcript}};
    return compact({{"type", "Results"}, {"channel", QJsonObject {{"alternatives", QJsonArray {alternative}}}},
        {"is_final", isFinal}, {"speech_final", isFinal}});
}

QString scribeMessage(bool isCommitted, const QString& text)
{
    return compact({{"message_type", isCommitted ? "committed_transcript" : "partial_transcript"}, {"text", text}});
}

}  // namespace

struct RecognizingStreamingServer::Session {
    std::shared_ptr<platform::SpeechAudioBufferRecognitionRequest> request;
    std::unique_ptr<platform::SpeechRecognitionTask> task;
};

RecognizingStreamingServer::RecognizingStreamingServer(Protocol protocol, platform::SpeechRecognition& recognition)
    : m_protocol(protocol)
    , m_recognition(recognition)
{
    m_server.onMessage = [this](LocalWebSocketServer::Connection& connection,
                             const LocalWebSocketServer::Message& message) { onMessage(connection, message); };
}

RecognizingStreamingServer::~RecognizingStreamingServer() = default;

void RecognizingStreamingServer::onMessage(
    LocalWebSocketServer::Connection& connection, const LocalWebSocketServer::Message& message)
{
    auto& session = m_sessions[&connection];
    if (!session) {
        session = std::make_unique<Session>();
        session->request = std::make_shared<platform::SpeechAudioBufferRecognitionRequest>();
        session->request->shouldReportPartialResults = true;
        const auto recognizer = m_recognition.makeRecognizer(QLocale(QLocale::English, QLocale::UnitedStates));
        const bool isDeepgram = m_protocol == Protocol::deepgram;
        LocalWebSocketServer::Connection* answerTo = &connection;
        session->task = recognizer->recognitionTask(session->request,
            [answerTo, isDeepgram](
                const std::optional<platform::SpeechRecognitionResult>& result, const std::optional<QString>&) {
                if (!result || result->formattedString.trimmed().isEmpty()) {
                    return;
                }
                const QString text = result->formattedString.trimmed();
                answerTo->sendText(
                    isDeepgram ? deepgramResults(text, result->isFinal) : scribeMessage(result->isFinal, text));
            });
    }

    QByteArray samples;
    bool finishes = false;
    const QJsonObject json = QJsonDocument::fromJson(message.payload).object();
    if (m_protocol == Protocol::deepgram) {
        if (message.isBinary) {
            samples = message.payload;
        } else {
            finishes = json.value("type") == "CloseStream";
        }
    } else {
        samples = QByteArray::fromBase64(json.value("audio_base_64").toString().toLatin1());
        finishes = json.value("commit").toBool();
    }
    if (!samples.isEmpty()) {
        m_audioBytes += samples.size();
        session->request->append(platform::AudioBuffer({16000, 1, platform::AudioSampleType::int16}, samples));
    }
    if (finishes) {
        session->request->endAudio();
    }
}

}  // namespace testing_support
