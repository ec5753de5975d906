#pragma once

#include "engines/CloudStreamingSession.h"
#include "engines/OpenAIRealtimeProtocol.h"
#include "engines/TranscriptText.h"

#include <QObject>

#include <chrono>
#include <limits>
#include <memory>
#include <optional>

class QJsonObject;

namespace quillorna {

// Live speech translation on OpenAI's Realtime translation service: one WebSocket per
// dictation (with the user's OpenAI key, or through the relay without one), the microphone as
// base64 24 kHz 16-bit mono PCM in JSON appends, the translated transcript as the live text.
// The service never says when it has translated everything, so a stop keeps feeding it
// silence and watches when it last spoke, within a bounded wait. Lives on the main thread.
class OpenAITranslateEngine final : public QObject, public CloudStreamingEngine<TranslateEngineProtocol>
{
    Q_OBJECT

public:
    static inline const QString tag = QStringLiteral("translate");
    static constexpr int tapBufferFrames = 4800;
    static constexpr std::chrono::milliseconds stopTick {50};

    OpenAITranslateEngine(AudioCaptureService& capture, AppSettings& settings, platform::KeyStore& keys,
        platform::Clock& clock, ServiceEndpoints endpoints, QObject* parent = nullptr);
    ~OpenAITranslateEngine() override;

    // The engine on this system's microphone, settings, keyring, clock and the public services.
    static std::unique_ptr<OpenAITranslateEngine> create();

    STTEngineType engineType() const override { return STTEngineType::openAIRealtime; }
    QCoro::Task<> startTranscription(QLocale locale, TranscriptionResultHandler onResult) override;
    QCoro::Task<std::optional<QString>> stopTranscription() override;

    // The "session.update" message for the target language and the spoken-language hint.
    static QJsonObject sessionConfig(const QString& targetLanguage, const std::optional<QString>& hint);
    // The longest a stop waits: the setting, kept within 3 to 12 seconds.
    static double stopHardCap(double translateStopWaitSeconds);

private:
    static constexpr double distantPast = -std::numeric_limits<double>::infinity();

    void connect(const QString& key);
    void sendSessionConfig();
    void handleEvent(const QJsonObject& message, const QString& type);
    void cleanup();

    TranscriptText m_text;
    // The output deltas since the last completed utterance, joined as they came.
    QString m_partialTranscript;
    // When the service last spoke, on the monotonic clock: any transcript event, an event
    // of the spoken-language transcript, an event of the translated one.
    double m_lastServerEventAt = distantPast;
    double m_lastInputTranscriptEventAt = distantPast;
    double m_lastOutputTranscriptDeltaAt = distantPast;
};

}  // namespace quillorna
