#pragma once

#include "engines/StreamingAudioCapture.h"
#include "engines/StreamingSocket.h"
#include "pipeline/STTEngineProtocol.h"
#include "pipeline/ServiceEndpoints.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QJsonObject;
class QNetworkRequest;

namespace platform {
class Clock;
class KeyStore;
}  // namespace platform

namespace quillorna {

class AppSettings;
class AudioCaptureService;

// What every cloud streaming engine does the same way, around its own protocol: what it runs
// on, the opening of a start, one WebSocket per dictation, the microphone converted and
// framed on the engine's processing queue and sent in order (also what was captured while
// the key was read and before the socket opened), results handed to the dictation's callback
// on the main thread, the
// stop's bounded wait for the service's last answer, the end of a session by the service, and
// the teardown. The session reads each message as a JSON object with a type; the engine
// decides what it means. Lives on the main thread.
class CloudStreamingSession : public QObject
{
    Q_OBJECT

public:
    struct Parameters {
        // Capture tag: the reconfiguration queue, the log lines of the session.
        QString tag;
        // Names the service in the reasons shown to the user.
        QString serviceName;
        QString processingQueueLabel;
        QString converterLogPrefix;
        double targetSampleRate = 16000;
        int tapBufferFrames = 4800;
        // Log lines of engines that report these, each followed by the cause; none when empty.
        // The connection ended while the session listened:
        QString receiveErrorLogPrefix {};
        // A message could not go out because the connection had ended:
        QString sendErrorLogPrefix {};
        // The converter failed on a buffer:
        QString conversionErrorLogPrefix {};
        // Logged once the microphone runs; none when empty.
        QString captureRunningLogLine {};
        // The field that names a message's type.
        QString typeField = QStringLiteral("type");
    };
    // A message of the service: a JSON object and its type, the string under
    // `Parameters::typeField`.
    using MessageHandler = std::function<void(const QJsonObject& message, const QString& type)>;

    // How long a start waits for the microphone, and the engine's error when that ran out.
    struct CaptureStartLimit {
        std::chrono::milliseconds bound;
        std::function<void()> throwTimeout;
    };

    // What a cloud engine runs on: the microphone, the settings it reads at each start, the
    // keyring of its key, the clock and the service endpoints.
    struct Services {
        AudioCaptureService& capture;
        AppSettings& settings;
        platform::KeyStore& keys;
        platform::Clock& clock;
        ServiceEndpoints endpoints;

        // This system's microphone, settings, keyring, clock and the public services.
        static Services ofThisSystem();
    };
    // An engine on this system's services.
    template <typename Engine> static std::unique_ptr<Engine> makeEngine()
    {
        Services services = Services::ofThisSystem();
        return std::make_unique<Engine>(
            services.capture, services.settings, services.keys, services.clock, std::move(services.endpoints));
    }

    // How long the service may take to answer the opening handshake.
    static constexpr std::chrono::seconds handshakeTimeout {60};
    // How many framed tap buffers heard before the connection opened are kept for it: a
    // minute at 100 ms a buffer. The key is read within the keyring's answer time, so only a
    // fault there could fill it; later audio is then dropped rather than memory filled.
    static constexpr std::size_t heldAudioLimit = 600;

    // Reads a start's key: the key, or "" when none is stored; throws why it could not be read.
    using KeyRead = QCoro::Task<QString>;
    // Opens the session's connection with the key read for it; throws when it cannot.
    using KeyedConnection = std::function<void(const QString& key)>;

    CloudStreamingSession(Services services, Parameters parameters, StreamingAudioCapture::AudioFraming frameAudio,
        MessageHandler onMessage, QObject* parent = nullptr);
    ~CloudStreamingSession() override;

    AppSettings& settings() const { return m_services.settings; }
    platform::KeyStore& keys() const { return m_services.keys; }
    platform::Clock& clock() const { return m_services.clock; }
    const ServiceEndpoints& endpoints() const { return m_services.endpoints; }

    StreamingAudioCapture& capture() { return *m_capture; }

    // A session runs: the tap forwards audio and messages are handled.
    bool isTranscribing() const { return m_isTranscribing; }
    bool isCapturing() const { return m_capture->isRunning(); }
    bool hasConnection() const { return m_socket != nullptr; }

    void setSessionEndHandler(SessionEndHandler onSessionEnded) { m_nextSessionEndHandler = std::move(onSessionEnded); }

    // The opening of every start: `cleanup`, the engine's teardown, ends what an earlier
    // session left; the session keeps the callback and the microphone starts at once (within
    // `captureLimit` when given) while `readKey` reads the key, which a keyring may take its
    // answer time to give; `openConnection` then opens the connection with the key, and what
    // the microphone heard meanwhile follows the connection's own first messages. Throws what
    // those throw, and the reason when the service ended the session meanwhile; a failed
    // start runs `cleanup` again, so that nothing stays open and nothing heard is sent.
    QCoro::Task<> open(TranscriptionResultHandler onResult, std::function<void()> cleanup, KeyRead readKey,
        KeyedConnection openConnection, std::optional<CaptureStartLimit> captureLimit = std::nullopt);
    // Opens the session's WebSocket without waiting for the handshake. `serviceName`, when
    // set, names the service of this connection in the reasons shown to the user.
    void connect(const QNetworkRequest& request, const QString& serviceName = {});

    // Hands a result to the session's callback on a later turn of the main thread; dropped
    // when the session has ended by then.
    void postResult(const QString& text, bool isFinal);

    // The service's last answer arrived: ends the stop's wait.
    void markCompletion();
    bool hasCompletionArrived() const { return m_hasCompletionArrived; }
    // The connection ended while the session ran: the service can answer nothing more.
    bool hasConnectionEnded() const { return m_hasConnectionEnded; }

    // The first steps of a stop: capture off, no completion yet, and every buffer captured
    // so far converted and handed to the socket.
    QCoro::Task<> finishAudio();
    void send(StreamingMessage message);
    // Resumes when the completion is marked, the connection ends, or `bound` ran out.
    QCoro::Task<> waitForCompletion(std::chrono::milliseconds bound);

    // The service ended the session (a fatal message): capture stops, the socket closes, the
    // manager hears the reason; the text stays with the engine for the stop.
    void endByService(const QString& reason);

    // Ends whatever the session holds: capture, socket, callback, completion.
    void tearDown();

private:
    struct Wait;
    // Starts a session: keeps the callback, forwards audio and holds it until the connection
    // opens, no completion yet.
    void begin(TranscriptionResultHandler onResult);
    // A framed tap buffer: sent, or held while the connection is not open yet.
    void holdOrSend(StreamingMessage message);
    // Sends the audio held so far, in order, and all later audio at once.
    void releaseHeldAudio();
    void onConnectionEnded(const QString& cause, const QString& serviceName);
    void wakeWait();
    void handleText(const QString& text);

    Services m_services;
    Parameters m_parameters;
    MessageHandler m_onMessage;
    std::unique_ptr<StreamingAudioCapture> m_capture;
    QPointer<StreamingSocket> m_socket;

    bool m_isTranscribing = false;
    bool m_isStopping = false;
    bool m_hasCompletionArrived = false;
    bool m_hasConnectionEnded = false;
    bool m_isHoldingAudio = false;
    std::deque<StreamingMessage> m_heldAudio;
    bool m_hasDroppedHeldAudio = false;
    std::optional<QString> m_serviceEndReason;
    TranscriptionResultHandler m_onResult;
    SessionEndHandler m_onSessionEnded;
    SessionEndHandler m_nextSessionEndHandler;
    std::shared_ptr<Wait> m_wait;
    // Numbers the sessions: results posted by an earlier one never reach a later one.
    std::uint64_t m_session = 0;
};

// The part of a cloud engine that its streaming session answers, on the engine's `Protocol`.
template <typename Protocol> class CloudStreamingEngine : public Protocol
{
public:
    bool isTranscribing() const override { return m_session.isTranscribing(); }
    void setSessionEndHandler(SessionEndHandler onSessionEnded) override
    {
        m_session.setSessionEndHandler(std::move(onSessionEnded));
    }

    // Builds the capture anew after the audio engine raised an exception.
    QCoro::Task<> restartCapture() { return m_session.capture().restart(); }
    bool isCapturing() const { return m_session.isCapturing(); }
    bool hasConnection() const { return m_session.hasConnection(); }

protected:
    CloudStreamingEngine(CloudStreamingSession::Services services, CloudStreamingSession::Parameters parameters,
        StreamingAudioCapture::AudioFraming frameAudio, CloudStreamingSession::MessageHandler onMessage)
        : m_session(std::move(services), std::move(parameters), std::move(frameAudio), std::move(onMessage))
    {
    }

    CloudStreamingSession m_session;
};

}  // namespace quillorna
