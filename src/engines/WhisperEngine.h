#pragma once

#include "engines/OnDeviceEngineError.h"
#include "engines/OnDeviceEngineShell.h"
#include "platform/WhisperRuntime.h"

#include <QObject>

#include <memory>
#include <optional>

namespace quillorna {

struct WhisperErrorTexts {
    static QString modelNotLoaded() { return QStringLiteral("Whisper model not loaded."); }
    static QString micPermissionDenied() { return QStringLiteral("Microphone access denied."); }
};
using WhisperError = OnDeviceEngineError<WhisperErrorTexts>;

// One Whisper dictation, with the language and the task of its previews.
struct WhisperDictation;

// On-device recognition with a Whisper model of the chosen size: every 2 s while the user
// speaks the whole dictation so far is transcribed again and passed on as the live text;
// the stop transcribes it once more for the final text. Can decode with the translate task,
// which writes speech of another language as English. Lives on the main thread.
class WhisperEngine final
    : public QObject,
      public OnDeviceEngineShell<WhisperEngineProtocol, platform::WhisperRuntime, WhisperDictation>
{
    Q_OBJECT

public:
    static inline const QString tag = QStringLiteral("whisper");

    WhisperEngine(AudioCaptureService& capture, AppSettings& settings, platform::WhisperRuntime& runtime,
        platform::Clock& clock, QObject* parent = nullptr);
    ~WhisperEngine() override;

    // The engine on this system's microphone, settings, Whisper runtime and clock.
    static std::unique_ptr<WhisperEngine> create();

    STTEngineType engineType() const override { return STTEngineType::whisper; }
    QCoro::Task<> startTranscription(QLocale locale, TranscriptionResultHandler onResult) override;
    QCoro::Task<std::optional<QString>> stopTranscription() override;

    // `size` is a size name ("base", "large-v3_turbo").
    QCoro::Task<> loadModel(QString size) override;
    void unloadModel() override;

    // The size name of the model held, or none.
    std::optional<QString> loadedModelName() const;

private:
    using Dictation = WhisperDictation;
    static QCoro::Task<> preview(std::shared_ptr<Dictation> dictation, std::vector<float> samples);

    std::shared_ptr<platform::WhisperRecognizer> m_whisperPipeline;
    std::optional<QString> m_loadedModelName;
};

}  // namespace quillorna
