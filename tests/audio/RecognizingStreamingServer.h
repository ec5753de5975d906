#pragma once

#include "support/LocalWebSocketServer.h"

#include <QObject>
#include <QUrl>

#include <map>
#include <memory>

namespace platform {
class SpeechRecognition;
class SpeechRecognitionTask;
class SpeechAudioBufferRecognitionRequest;
}  // namespace platform

namespace testing_support {

// A stand-in for a cloud speech service that really listens: the audio a session streams
// (16 kHz, or 24 kHz for the OpenAI services) is recognized on this machine, the text so far
// goes back as the service's interim messages, and the whole text as its final message once
// the client finishes the stream. The translating service "translates" English into English.
class RecognizingStreamingServer : public QObject
{
    Q_OBJECT

public:
    enum class Protocol { deepgram, scribe, openAIRealtime, openAITranslate };

    RecognizingStreamingServer(Protocol protocol, platform::SpeechRecognition& recognition);
    ~RecognizingStreamingServer() override;

    bool listen() { return m_server.listen(); }
    QUrl url() const { return m_server.url(); }
    // Bytes of 16-bit samples received over all sessions, without the stops' silence.
    qint64 audioBytes() const { return m_audioBytes; }
    // Whether the recognizer of every open session is done with the audio received so far.
    // A real service keeps up with the stream; on a busy machine this one may trail it by
    // seconds, which a client's bounded wait at the stop must not be made to cover.
    bool hasRecognizedAllAudio() const;

private:
    struct Session;
    void onMessage(LocalWebSocketServer::Connection& connection, const LocalWebSocketServer::Message& message);
    void answer(LocalWebSocketServer::Connection& connection, Session& session, const QString& text, bool isFinal);

    Protocol m_protocol;
    platform::SpeechRecognition& m_recognition;
    LocalWebSocketServer m_server;
    std::map<LocalWebSocketServer::Connection*, std::unique_ptr<Session>> m_sessions;
    qint64 m_audioBytes = 0;
};

}  // namespace testing_support
