#pragma once

#include "engines/CloudStreamingSession.h"
#include "engines/TranscriptText.h"
#include "platform/KeyStore.h"
#include "platform/LocalizedError.h"
#include "settings/GlossaryEntry.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

class QJsonObject;

namespace platform {
struct AudioFormat;
}  // namespace platform

namespace quillorna {

// Why an ElevenLabs Scribe dictation could not start.
class ElevenLabsScribeError : public platform::LocalizedError
{
public:
    enum class Kind {
        audioFormatNotReady,
        noAPIKey,
        micPermissionDenied,
        invalidURL,
        audioFormatError,
        audioStartupTimeout
    };

    // Every kind but audioFormatNotReady, which carries the format it found.
    explicit ElevenLabsScribeError(Kind kind);
    static ElevenLabsScribeError audioFormatNotReady(double sampleRate, int channelCount);

    Kind kind() const { return m_kind; }

private:
    ElevenLabsScribeError(Kind kind, QString description)
        : LocalizedError(std::move(description))
        , m_kind(kind)
    {
    }

    Kind m_kind;
};

// The vocabulary as Scribe key terms: each entry's canonical term (never an alias),
// trimmed, blank ones skipped, in order, at most 50, each cut to its first 20 characters.
QStringList scribeKeyterms(const QList<GlossaryEntry>& glossary);

// The speech engine on ElevenLabs Scribe's realtime service: one WebSocket per dictation,
// the microphone as base64 16 kHz 16-bit mono PCM in JSON chunks. The service decides where
// utterances end and commits them; a stop commits what is left and waits for the answer,
// keeping the last partial text when none comes. Lives on the main thread.
class ElevenLabsScribeRealtimeEngine final : public QObject, public CloudStreamingEngine<LanguageHintedEngine>
{
    Q_OBJECT

public:
    static inline const QString tag = QStringLiteral("scribe");
    static constexpr int tapBufferFrames = 4800;
    // How long a stop waits for the service's last committed text after the final commit.
    static constexpr std::chrono::milliseconds stopWait {8000};
    // How long a start waits for the microphone.
    static constexpr std::chrono::milliseconds captureStartLimit {10000};

    ElevenLabsScribeRealtimeEngine(AudioCaptureService& capture, AppSettings& settings, platform::KeyStore& keys,
        platform::Clock& clock, ServiceEndpoints endpoints, QObject* parent = nullptr);
    ~ElevenLabsScribeRealtimeEngine() override;

    // The engine on this system's microphone, settings, keyring, clock and the public service.
    static std::unique_ptr<ElevenLabsScribeRealtimeEngine> create();

    STTEngineType engineType() const override { return STTEngineType::elevenLabsScribe; }
    QCoro::Task<> startTranscription(QLocale locale, TranscriptionResultHandler onResult) override;
    QCoro::Task<std::optional<QString>> stopTranscription() override;

    // The stored ElevenLabs key, or nothing. Use no engine.
    static QCoro::Task<std::optional<QString>> loadAPIKey(platform::KeyStore& keys = platform::KeyStore::shared());
    // Replaces the stored key; nothing or a blank key removes it. A refused key, or a removal
    // the keyring did not make, keeps the old one and says why.
    static QCoro::Task<platform::KeySaveResult> saveAPIKey(
        const std::optional<QString>& key, platform::KeyStore& keys = platform::KeyStore::shared());

    // The realtime URL of a session: the model, the audio and commit settings, the hint's
    // language when there is one and the key terms, each name and value percent-encoded.
    static QUrl realtimeURL(const QUrl& endpoint, ElevenLabsScribeModel model, const std::optional<QString>& hint,
        const QStringList& keyterms);

private:
    void connect(const QString& key);
    void handleMessage(const QJsonObject& message, const QString& type);
    void handleCommitted(const QJsonObject& message);
    void logCaptureStep(CaptureStep step, const platform::AudioFormat& inputFormat);
    QString secondsSince(double start) const;
    void cleanup();

    TranscriptText m_text;
    QString m_lastPartial;
    QString m_lastCommittedSegment;
    double m_captureStartedAt = 0;
};

}  // namespace quillorna
