#pragma once

#include "platform/AudioBuffer.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace platform {

// The batch Parakeet TDT models the runtime offers.
enum class ParakeetTdtVersion { v2, v3 };
// The streaming end-of-utterance models: how much audio makes one step of the stream.
enum class ParakeetStreamingChunk { ms160, ms320 };

// Where the audio of a transcription comes from; the runtime tunes its handling to it.
enum class ParakeetAudioSource { microphone, system };

// The loaded TDT models of one version, ready to initialize a batch recognizer with.
struct ParakeetTdtModels {
    QString folder;
    ParakeetTdtVersion version = ParakeetTdtVersion::v3;
};

// Turns whole buffers (16 kHz, mono, 32-bit float) into text. Shared by its owner and any
// transcription under way; several transcriptions may run at once.
class ParakeetBatchRecognizer
{
public:
    virtual ~ParakeetBatchRecognizer() = default;

    // Makes the recognizer transcribe with `models`. Throws platform::LocalizedError.
    virtual QCoro::Task<> initialize(ParakeetTdtModels models) = 0;
    // The transcript of the whole buffer. Throws platform::LocalizedError.
    virtual QCoro::Task<QString> transcribe(AudioBuffer buffer, ParakeetAudioSource source) = 0;
    // Why transcribe() can never succeed with this recognizer, or none when it can.
    virtual std::optional<QString> transcriptionUnavailableReason() const { return std::nullopt; }
};

struct ParakeetStreamingConfiguration {
    ParakeetStreamingChunk chunk = ParakeetStreamingChunk::ms160;
    // How long a silence must last before an utterance counts as ended.
    int endOfUtteranceDebounceMs = 1280;
    bool debugFeatures = false;
};

// Streams audio into a transcript with end-of-utterance detection. Its calls are awaited one
// at a time by its owner.
class ParakeetStreamingRecognizer
{
public:
    // Called from the runtime's own thread with the transcript since the last reset, each
    // time it changes.
    using PartialHandler = std::function<void(const QString& transcript)>;

    virtual ~ParakeetStreamingRecognizer() = default;

    // Loads the models of `folder`. Throws platform::LocalizedError.
    virtual QCoro::Task<> loadModels(QString folder) = 0;
    virtual void setPartialTranscriptHandler(PartialHandler handler) = 0;
    // Feeds one buffer (16 kHz, mono, 32-bit float, any length); buffers are taken in the
    // order given. Returns the transcript so far. Throws platform::LocalizedError.
    virtual QCoro::Task<QString> process(AudioBuffer buffer) = 0;
    // The whole transcript since the last reset. Throws platform::LocalizedError.
    virtual QCoro::Task<QString> finish() = 0;
    // What is fed next starts an empty transcript with a clean streaming state.
    virtual QCoro::Task<> reset() = 0;
    virtual std::optional<QString> transcriptionUnavailableReason() const { return std::nullopt; }
};

// The on-device Parakeet runtime: keeps its models in folders of its models folder,
// downloads them and makes recognizers.
class ParakeetRuntime
{
public:
    // Receives the download's progress as a fraction from 0 to 1, on the main thread.
    using Progress = std::function<void(double fraction)>;

    virtual ~ParakeetRuntime() = default;

    // The folder that holds the model folders.
    virtual QString modelsFolder() const = 0;

    // Why no recognizer of this runtime can ever transcribe, or none when they can. Known
    // before anything is downloaded, so that nobody fetches a model that could not be used.
    virtual std::optional<QString> transcriptionUnavailableReason() const { return std::nullopt; }

    // Fetches what is missing of `version`'s folder; returns the folder. Throws
    // platform::LocalizedError. Awaited on the main thread.
    virtual QCoro::Task<QString> downloadTdtModels(ParakeetTdtVersion version, Progress progress) = 0;
    // Loads the TDT models of `folder`. Throws platform::LocalizedError.
    virtual QCoro::Task<ParakeetTdtModels> loadTdtModels(QString folder, ParakeetTdtVersion version) = 0;
    virtual std::shared_ptr<ParakeetBatchRecognizer> makeBatchRecognizer() = 0;

    // Fetches the streaming models of `chunk` into their folder. Throws
    // platform::LocalizedError. Awaited on the main thread.
    virtual QCoro::Task<> downloadStreamingModels(ParakeetStreamingChunk chunk) = 0;
    virtual std::shared_ptr<ParakeetStreamingRecognizer> makeStreamingRecognizer(
        ParakeetStreamingConfiguration configuration)
        = 0;

    // "parakeet-tdt-0.6b-v3-coreml"; "parakeet-eou-streaming/160ms" (nested).
    static QString tdtFolderName(ParakeetTdtVersion version);
    static QString streamingFolderName(ParakeetStreamingChunk chunk);
    QString tdtModelFolder(ParakeetTdtVersion version) const;
    QString streamingModelFolder(ParakeetStreamingChunk chunk) const;

    // What a complete folder holds: every one of these.
    static QStringList tdtPresenceComponents();
    static QStringList streamingPresenceComponents();
    static bool hasComponents(const QString& folder, const QStringList& components);

    // The runtime of the running program.
    static ParakeetRuntime& shared();
};

}  // namespace platform
