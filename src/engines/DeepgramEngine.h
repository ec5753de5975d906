#pragma once

#include "engines/CloudStreamingSession.h"
#include "engines/EngineError.h"
#include "engines/TranscriptText.h"
#include "platform/KeyStore.h"

#include <QObject>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

class QJsonObject;

namespace quillorna {

enum class DeepgramErrorKind { noAPIKey, micPermissionDenied, invalidURL, audioFormatError };
QString deepgramErrorDescription(DeepgramErrorKind kind);
// Why a Deepgram dictation could not start.
using DeepgramError = EngineError<DeepgramErrorKind, deepgramErrorDescription>;

// The speech engine on Deepgram's streaming service: one WebSocket per dictation, the
// microphone as 16 kHz 16-bit mono PCM in binary frames, the service's result messages as
// the text so far. Only final segments make up the text a stop returns, and the interim
// text shown when the service went away before finalizing it. Lives on the main thread.
class DeepgramEngine final : public QObject, public CloudStreamingEngine<LanguageHintedEngine>
{
    Q_OBJECT

public:
    static inline const QString tag = QStringLiteral("deepgram");
    static constexpr int tapBufferFrames = 4800;
    // How long a stop waits for the service's last answer after asking it to finish.
    static constexpr std::chrono::milliseconds stopWait {3000};

    DeepgramEngine(AudioCaptureService& capture, AppSettings& settings, platform::KeyStore& keys,
        platform::Clock& clock, ServiceEndpoints endpoints, QObject* parent = nullptr);
    ~DeepgramEngine() override;

    // The engine on this system's microphone, settings, keyring, clock and the public service.
    static std::unique_ptr<DeepgramEngine> create();

    STTEngineType engineType() const override { return STTEngineType::deepgram; }
    QCoro::Task<> startTranscription(QLocale locale, TranscriptionResultHandler onResult) override;
    QCoro::Task<std::optional<QString>> stopTranscription() override;

    // The stored Deepgram key, or nothing. Use no engine.
    static QCoro::Task<std::optional<QString>> loadAPIKey(platform::KeyStore& keys = platform::KeyStore::shared());
    // Replaces the stored key; nothing or a blank key removes it. A refused key, or a removal
    // the keyring did not make, keeps the old one and says why.
    static QCoro::Task<platform::KeySaveResult> saveAPIKey(
        const std::optional<QString>& key, platform::KeyStore& keys = platform::KeyStore::shared());

    // The "language" of a session: the hint's language, else "en" for Nova-2 and "multi" for
    // Nova-3.
    static QString languageParameter(const std::optional<QString>& hint, DeepgramModel model);
    // The listen URL of a session with the given model and hint at the endpoint.
    static QUrl listenURL(const QUrl& endpoint, DeepgramModel model, const std::optional<QString>& hint);

private:
    void connect(const QString& key);
    void handleMessage(const QJsonObject& message, const QString& type);
    void handleResults(const QJsonObject& message);
    void cleanup();

    TranscriptText m_text;
    // The interim text of the segment under way, shown but not yet finalized.
    QString m_lastInterim;
};

}  // namespace quillorna
