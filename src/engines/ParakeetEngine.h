#pragma once

#include "engines/OnDeviceEngineError.h"
#include "engines/OnDeviceEngineShell.h"
#include "platform/ParakeetRuntime.h"

#include <QObject>

#include <memory>
#include <optional>

namespace quillorna {

struct ModelFolderPlace;

struct ParakeetErrorTexts {
    static QString modelNotLoaded() { return QStringLiteral("Parakeet model not loaded."); }
    static QString micPermissionDenied() { return QStringLiteral("Microphone access denied."); }
};
using ParakeetError = OnDeviceEngineError<ParakeetErrorTexts>;

using ParakeetDictation = OnDeviceDictation<platform::ParakeetBatchRecognizer>;

// On-device batch recognition with the Parakeet TDT model of the chosen version: every 2 s
// while the user speaks the whole dictation so far is transcribed again and passed on as
// the live text; the stop transcribes it once more for the final text. The model takes no
// language. Lives on the main thread.
class ParakeetEngine final
    : public QObject,
      public OnDeviceEngineShell<LocalModelEngineProtocol, platform::ParakeetRuntime, ParakeetDictation>
{
    Q_OBJECT

public:
    static inline const QString tag = QStringLiteral("parakeet");

    ParakeetEngine(AudioCaptureService& capture, AppSettings& settings, platform::ParakeetRuntime& runtime,
        platform::Clock& clock, QObject* parent = nullptr);
    ~ParakeetEngine() override;

    // The engine on this system's microphone, settings, Parakeet runtime and clock.
    static std::unique_ptr<ParakeetEngine> create();

    STTEngineType engineType() const override { return STTEngineType::parakeet; }
    QCoro::Task<> startTranscription(QLocale locale, TranscriptionResultHandler onResult) override;
    QCoro::Task<std::optional<QString>> stopTranscription() override;

    // Loads the version of the setting.
    QCoro::Task<> loadModel() override { return loadModel(std::nullopt); }
    // Loads `version`, or the version of the setting when none is given; the setting is
    // never written, so a download of another version leaves the user's choice alone.
    QCoro::Task<> loadModel(std::optional<ParakeetModelVersion> version);
    void unloadModel() override;

    std::optional<ParakeetModelVersion> loadedVersion() const;

    // The model folders on disk; they need no engine.
    static platform::ParakeetTdtVersion runtimeVersion(ParakeetModelVersion version);
    // The folder of `version`'s model and what a whole one holds.
    static ModelFolderPlace modelFolderPlace(
        ParakeetModelVersion version, platform::ParakeetRuntime& runtime = platform::ParakeetRuntime::shared());
    // Whether the version's folder holds its encoder.
    static bool isModelDownloaded(
        ParakeetModelVersion version, platform::ParakeetRuntime& runtime = platform::ParakeetRuntime::shared());
    // The folder's size without hidden files ("640 MB", "1.2 GB"), or none without a folder.
    static std::optional<QString> modelSizeText(
        ParakeetModelVersion version, platform::ParakeetRuntime& runtime = platform::ParakeetRuntime::shared());
    // Removes the version's folder and logs the outcome; why it failed (with its log line),
    // also when there was no folder, or none.
    static std::optional<QString> deleteModel(
        ParakeetModelVersion version, platform::ParakeetRuntime& runtime = platform::ParakeetRuntime::shared());

private:
    using Dictation = ParakeetDictation;
    static QCoro::Task<> preview(std::shared_ptr<Dictation> dictation, std::vector<float> samples);
    // Downloads the version's model when needed, loads it and makes a recognizer of it.
    QCoro::Task<std::shared_ptr<platform::ParakeetBatchRecognizer>> makeRecognizer(ParakeetModelVersion version);

    std::shared_ptr<platform::ParakeetBatchRecognizer> m_asrManager;
    std::optional<ParakeetModelVersion> m_loadedVersion;
};

}  // namespace quillorna
