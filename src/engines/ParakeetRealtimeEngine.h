#pragma once

#include "engines/OnDeviceEngineError.h"
#include "engines/OnDeviceEngineShell.h"
#include "platform/ParakeetRuntime.h"

#include <QObject>

#include <chrono>
#include <memory>
#include <optional>

namespace quillorna {

struct ModelFolderPlace;

struct ParakeetRealtimeErrorTexts {
    static QString modelNotLoaded() { return QStringLiteral("Parakeet Live model is not loaded."); }
    static QString micPermissionDenied()
    {
        return QStringLiteral("Microphone permission is required for Parakeet Live dictation.");
    }
};
using ParakeetRealtimeError = OnDeviceEngineError<ParakeetRealtimeErrorTexts>;

// One Parakeet Live dictation, numbered for the partial transcripts of the runtime.
struct ParakeetRealtimeDictation;

// On-device streaming recognition of English with an end-of-utterance model: every 150 ms
// the samples gathered so far are fed to the runtime in whole chunks; its partial
// transcripts are passed on as they form, and the stop feeds what is left, finishes the
// stream and returns its text. Lives on the main thread.
class ParakeetRealtimeEngine final
    : public QObject,
      public OnDeviceEngineShell<LocalModelEngineProtocol, platform::ParakeetRuntime, ParakeetRealtimeDictation>
{
    Q_OBJECT

public:
    static inline const QString tag = QStringLiteral("parakeet-realtime");
    static constexpr std::chrono::milliseconds feedInterval {150};
    static constexpr int endOfUtteranceDebounceMs = 1280;

    ParakeetRealtimeEngine(AudioCaptureService& capture, AppSettings& settings, platform::ParakeetRuntime& runtime,
        platform::Clock& clock, QObject* parent = nullptr);
    ~ParakeetRealtimeEngine() override;

    // The engine on this system's microphone, settings, Parakeet runtime and clock.
    static std::unique_ptr<ParakeetRealtimeEngine> create();

    STTEngineType engineType() const override { return STTEngineType::parakeetRealtime; }
    QCoro::Task<> startTranscription(QLocale locale, TranscriptionResultHandler onResult) override;
    QCoro::Task<std::optional<QString>> stopTranscription() override;

    // Loads the chunk size of the setting.
    QCoro::Task<> loadModel() override { return loadModel(std::nullopt); }
    // Loads `chunkSize`, or the chunk size of the setting when none is given; the setting
    // is never written, so a download of the other size leaves the user's choice alone.
    QCoro::Task<> loadModel(std::optional<ParakeetRealtimeChunkSize> chunkSize);
    void unloadModel() override;

    std::optional<ParakeetRealtimeChunkSize> loadedChunkSize() const;

    // Samples fed per chunk: 2560 (160 ms) or 10080 (630 ms, the runtime's window for its
    // 320 ms mode).
    static int chunkSamples(ParakeetRealtimeChunkSize chunkSize);
    static platform::ParakeetStreamingChunk runtimeChunk(ParakeetRealtimeChunkSize chunkSize);

    // The model folders on disk; they need no engine.
    // The folder of `chunkSize`'s model and what a whole one holds.
    static ModelFolderPlace modelFolderPlace(
        ParakeetRealtimeChunkSize chunkSize, platform::ParakeetRuntime& runtime = platform::ParakeetRuntime::shared());
    // Whether the folder holds every part a load needs (the encoder and the decoder).
    static bool isModelDownloaded(
        ParakeetRealtimeChunkSize chunkSize, platform::ParakeetRuntime& runtime = platform::ParakeetRuntime::shared());
    // The folder's size ("120 MB"), or none without a folder.
    static std::optional<QString> modelSizeText(
        ParakeetRealtimeChunkSize chunkSize, platform::ParakeetRuntime& runtime = platform::ParakeetRuntime::shared());
    // Removes the folder, a success also when there was none; why it failed (logged), or none.
    static std::optional<QString> deleteModel(
        ParakeetRealtimeChunkSize chunkSize, platform::ParakeetRuntime& runtime = platform::ParakeetRuntime::shared());

private:
    using Dictation = ParakeetRealtimeDictation;
    struct PartialRoute;
    QCoro::Task<> feedLoop(std::shared_ptr<Dictation> dictation, int chunk);
    void abandon();
    // Downloads the chunk size's model when needed and makes a recognizer that loaded it.
    QCoro::Task<std::shared_ptr<platform::ParakeetStreamingRecognizer>> makeRecognizer(
        ParakeetRealtimeChunkSize chunkSize);

    std::shared_ptr<platform::ParakeetStreamingRecognizer> m_streamingManager;
    std::optional<ParakeetRealtimeChunkSize> m_loadedChunkSize;
    std::optional<QCoro::Task<>> m_feedLoop;
    std::shared_ptr<PartialRoute> m_partialRoute;
};

}  // namespace quillorna
