#pragma once

#include "pipeline/STTEngineProtocol.h"
#include "platform/LocalizedError.h"
#include "platform/Published.h"

#include <QObject>

#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>

namespace platform {
class AudioBuffer;
class AudioEngine;
class Clock;
class SpeechAudioBufferRecognitionRequest;
class SpeechRecognition;
class SpeechRecognitionTask;
class SpeechRecognizer;
struct SpeechRecognitionResult;
}  // namespace platform

namespace quillorna {

class AudioCaptureService;

// Why the built-in recognizer could not start.
class SpeechError : public platform::LocalizedError
{
public:
    enum class Kind { notAuthorized, recognizerUnavailable };

    explicit SpeechError(Kind kind)
        : LocalizedError(kind == Kind::notAuthorized ? QStringLiteral("Speech recognition not authorized")
                                                     : QStringLiteral("Speech recognizer unavailable"))
        , m_kind(kind)
    {
    }
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

// The speech engine on the system's own offline recognizer: streams the microphone into a
// recognition request and reports the text so far while the user speaks. Lives on the main
// thread; the tap and the reconfiguration actions touch only what they share through a
// small locked link, and a capture rebuild runs on the main thread too.
class AppleSpeechEngine final : public QObject, public STTEngineProtocol
{
    Q_OBJECT

public:
    static constexpr int tapBufferFrames = 1024;
    static inline const QString tag = QStringLiteral("apple-speech");

    AppleSpeechEngine(AudioCaptureService& capture, platform::SpeechRecognition& speech, platform::Clock& clock,
        QObject* parent = nullptr);
    ~AppleSpeechEngine() override;

    // The engine on this system's microphone, recognizer and clock.
    static std::unique_ptr<AppleSpeechEngine> create();

    STTEngineType engineType() const override { return STTEngineType::appleSpeech; }
    bool isTranscribing() const override;
    QCoro::Task<> startTranscription(QLocale locale, TranscriptionResultHandler onResult) override;
    QCoro::Task<std::optional<QString>> stopTranscription() override;
    // Loads the model of the recognizer a start with `locale` would use.
    QCoro::Task<> preloadModel(QLocale locale) override;

    // Builds the capture anew after the audio engine raised an exception.
    QCoro::Task<> restartCapture();

    // The recognizer of the last start; kept after a stop.
    const std::shared_ptr<platform::SpeechRecognizer>& recognizer() const { return m_recognizer; }
    bool isCapturing() const { return m_audioEngine != nullptr; }

private:
    // The recognizer for the locale's language, else for the user's default language; an
    // unavailable one counts as none.
    std::shared_ptr<platform::SpeechRecognizer> availableRecognizer(const QLocale& locale) const;
    struct CaptureLink;
    struct FinalResultWait;

    static std::function<void(const platform::AudioBuffer&)> tapFeeding(
        std::weak_ptr<CaptureLink> link, std::shared_ptr<platform::SpeechAudioBufferRecognitionRequest> request);
    QCoro::Task<> startAudioCapture();
    void handleRecognitionResult(std::uint64_t session, const TranscriptionResultHandler& onResult,
        const std::optional<platform::SpeechRecognitionResult>& result, const std::optional<QString>& error);
    void resolveFinalResult();
    void stopAudioEngine();
    void releaseSession();

    AudioCaptureService& m_capture;
    platform::SpeechRecognition& m_speech;
    platform::Clock& m_clock;
    std::shared_ptr<CaptureLink> m_link;

    std::shared_ptr<platform::SpeechRecognizer> m_recognizer;
    std::shared_ptr<platform::SpeechAudioBufferRecognitionRequest> m_recognitionRequest;
    std::unique_ptr<platform::SpeechRecognitionTask> m_recognitionTask;
    std::shared_ptr<platform::AudioEngine> m_audioEngine;
    bool m_isRestartingCapture = false;
    platform::Subscription m_configChangeObserver;
    std::coroutine_handle<> m_finalResultContinuation;
    bool m_hasResolvedFinal = false;
    QString m_lastTranscriptText;
    // Numbers the recognition sessions: results and stop timers of an earlier one are ignored.
    std::uint64_t m_session = 0;
    // Numbers the capture set-ups: a set-up that finishes starting after a newer one began,
    // or after the stop, gives its engine up.
    std::uint64_t m_captureNumber = 0;
};

}  // namespace quillorna
