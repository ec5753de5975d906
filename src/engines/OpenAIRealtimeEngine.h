#pragma once

#include "engines/CloudStreamingSession.h"
#include "engines/OpenAIRealtimeProtocol.h"
#include "engines/TranscriptText.h"
#include "settings/EngineChoices.h"

#include <QObject>

#include <chrono>
#include <memory>
#include <optional>

class QJsonObject;

namespace quillorna {

// The speech engine on OpenAI's Realtime transcription service: one WebSocket per dictation
// (with the user's OpenAI key, or through the relay without one), the microphone as base64
// 24 kHz 16-bit mono PCM in JSON appends. The service groups speech into items; their deltas
// are the live text and their completed transcripts the final text. A stop pads the audio
// with a second of silence, commits it and waits a bounded time for the last transcript.
// Lives on the main thread.
class OpenAIRealtimeEngine final : public QObject, public CloudStreamingEngine<LanguageHintedEngine>
{
    Q_OBJECT

public:
    static inline const QString tag = QStringLiteral("openai-realtime");
    static constexpr int tapBufferFrames = 4800;
    // How long a stop waits for the last completed transcript after the commit.
    static constexpr std::chrono::milliseconds stopWait {5000};

    OpenAIRealtimeEngine(AudioCaptureService& capture, AppSettings& settings, platform::KeyStore& keys,
        platform::Clock& clock, ServiceEndpoints endpoints, QObject* parent = nullptr);
    ~OpenAIRealtimeEngine() override;

    // The engine on this system's microphone, settings, keyring, clock and the public services.
    static std::unique_ptr<OpenAIRealtimeEngine> create();

    STTEngineType engineType() const override { return STTEngineType::openAIRealtime; }
    QCoro::Task<> startTranscription(QLocale locale, TranscriptionResultHandler onResult) override;
    QCoro::Task<std::optional<QString>> stopTranscription() override;

    // The "session.update" message for the model and the spoken-language hint.
    static QJsonObject sessionConfig(OpenAIRealtimeModel model, const std::optional<QString>& hint);

private:
    void connect(const QString& key);
    void sendSessionConfig();
    void handleEvent(const QJsonObject& message, const QString& type);
    void handleDelta(const QJsonObject& event);
    void handleCompleted(const QJsonObject& event);
    void cleanup();

    TranscriptText m_text;
    // The deltas of the item being transcribed, joined as they came.
    QString m_partialTranscript;
    std::optional<QString> m_currentItemId;
};

}  // namespace quillorna
