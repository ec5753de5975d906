#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace platform {

// What a Whisper decoder is asked to do with one batch of samples.
struct WhisperDecodingOptions {
    enum class Task { transcribe, translate };
    // translate turns speech in any language into English text.
    Task task = Task::transcribe;
    // Two-letter language code; none lets the decoder find out.
    std::optional<QString> language;
};

struct WhisperTranscriptionResult {
    QString text;
};

// A Whisper model on disk, ready to turn 16 kHz mono samples into text. Shared by its
// owner and any transcription still under way; several transcriptions may run at once.
class WhisperRecognizer
{
public:
    virtual ~WhisperRecognizer() = default;

    virtual QString modelName() const = 0;

    // Transcribes all `samples` (16 kHz, mono, 32-bit float). Awaited on the caller's
    // thread; the decoding itself runs wherever the runtime puts it. Throws
    // platform::LocalizedError.
    virtual QCoro::Task<std::vector<WhisperTranscriptionResult>> transcribe(
        std::vector<float> samples, WhisperDecodingOptions options)
        = 0;

    // Why transcribe() can never succeed with this recognizer, or none when it can. Lets a
    // caller refuse to record a dictation that could not be turned into text.
    virtual std::optional<QString> transcriptionUnavailableReason() const { return std::nullopt; }
};

struct WhisperRecognizerOptions {
    // Fetch the model from the model hub when its folder is not complete on disk.
    bool downloadAllowed = true;
    // Log the runtime's informational lines (what is fetched from where).
    bool verbose = false;
};

// The on-device Whisper runtime: keeps every model in a folder named after the model
// inside its repository folder, and makes recognizers for named models.
class WhisperRuntime
{
public:
    virtual ~WhisperRuntime() = default;

    // The folder that holds one folder per model ("openai_whisper-base", ...).
    virtual QString repositoryFolder() const = 0;

    // A recognizer for `modelName`, after downloading the model's folder when it is
    // missing and allowed. Returns only once the folder is complete; throws
    // platform::LocalizedError otherwise. Awaited on the main thread.
    virtual QCoro::Task<std::shared_ptr<WhisperRecognizer>> makeRecognizer(
        QString modelName, WhisperRecognizerOptions options = {})
        = 0;

    QString modelFolder(const QString& modelName) const;

    // Why no recognizer of this runtime can ever transcribe, or none when they can. Known
    // before anything is downloaded, so that nobody fetches a model that could not be used.
    virtual std::optional<QString> transcriptionUnavailableReason() const { return std::nullopt; }

    // The part every complete model folder holds (its compiled mel-spectrogram stage).
    static QString presenceComponent();
    // Whether `folder` holds a complete model: it has the presence component.
    static bool isCompleteModelFolder(const QString& folder);

    // The runtime of the running program.
    static WhisperRuntime& shared();
};

}  // namespace platform
